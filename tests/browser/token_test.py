"""Named tokens against a real `webapi serve` with the real module: `webapi
token add/list/revoke`, a read-only token over every row of the API table,
the token's name in the access log and in the session, and the page of a
read-only session in headless Chromium."""
import hashlib
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
from page_test import PageCase, read, write_leases  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# The methods that only read; every other is a change.
READ_METHODS = ('get', 'list', 'check', 'describe', 'lastseen', 'offline')


def tree(root):
    """Every file under the root's etc and var/lib with its content's digest."""
    found = {}
    for top in ('etc', 'var/lib'):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, 'rb') as f:
                    found[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return found


class TokenCase(PageCase):
    def token(self, *args):
        """`webapi token ARGS` on the server's root: (exit status, output)."""
        r = subprocess.run([os.path.join(H.BUILD, 'webapi'), 'token', *args], env=dict(os.environ, ORVA_ROOT=self.root),
                           capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout + r.stderr

    def add(self, name, *args):
        status, out = self.token('add', name, *args)
        self.assertEqual(status, 0, out)
        return out.splitlines()[0]

    def post(self, secret, body):
        return self.server.http('POST', '/webapi', body, {'Authorization': f'Bearer {secret}'})

    def rows(self):
        """(api, version, method, example params) of every row, from the
        server's own document (which the tests hold to the table)."""
        _, _, doc = self.server.http('GET', '/openapi.json', None, {'Authorization': f'Bearer {self.server.token}'})
        for item in doc['paths'].values():
            op = item.get('post', {})
            if 'x-orva-row' in op:
                row = op['x-orva-row']
                example = op['requestBody']['content']['application/json']['example']
                yield row['api'], row['version'], row['method'], example['params']


class TokenTest(TokenCase):
    # add prints the secret once and keeps only its SHA-256; list names
    # every token with its scope; names are checked; the first token stays.
    def test_add_list_revoke(self):
        secret = self.add('scraper', '--read-only')
        self.assertRegex(secret, r'^[0-9a-f]{64}$')
        full = self.add('ops')
        stored = read(self.root, 'etc/orva/webapi-tokens')
        self.assertNotIn(secret, stored)
        self.assertIn(f'scraper read-only {hashlib.sha256(secret.encode()).hexdigest()}\n', stored)
        self.assertIn(f'ops full {hashlib.sha256(full.encode()).hexdigest()}\n', stored)
        self.assertEqual(os.stat(os.path.join(self.root, 'etc/orva/webapi-tokens')).st_mode & 0o777, 0o600)
        self.assertEqual(self.token('list'), (0, 'admin full\nscraper read-only\nops full\n'))
        for args, words in ((('add', 'ops'), 'exists already'), (('add', 'admin'), 'webapi.token'),
                            (('add', 'Bad'), 'bad token name'), (('add', 'local'), 'bad token name'),
                            (('add', 'a b'), 'bad token name'), (('revoke', 'admin'), 'remove that file'),
                            (('revoke', 'nobody'), 'no token is named'), (('list', 'x'), 'list takes nothing'),
                            (('revoke', 'ops', '--read-only'), 'revoke takes one NAME')):
            status, out = self.token(*args)
            self.assertEqual(status, 2, args)
            self.assertIn(words, out, args)
        self.assertEqual(self.token('revoke', 'ops')[0], 0)
        self.assertEqual(self.token('list'), (0, 'admin full\nscraper read-only\n'))

    # A read-only token is refused every row that is no get, list or check,
    # with 403, code 108 and a "desc", and nothing under the root changes;
    # it reaches the handler of every other row, and /metrics. A full-scope
    # named token reaches every handler. The access log names the token.
    def test_read_only_over_every_row(self):
        reader = self.add('helpdesk', '--read-only')
        writer = self.add('ops')
        rows = list(self.rows())
        self.assertGreater(len([r for r in rows if r[2] in READ_METHODS]), 5)
        self.assertGreater(len([r for r in rows if r[2] not in READ_METHODS]), 3)
        # The reads first: a lease list keeps a cache file of its own.
        rows.sort(key=lambda r: r[2] not in READ_METHODS)
        before = None
        for api, version, method, params in rows:
            body = {'api': api, 'version': version, 'method': method, 'params': params}
            if method not in READ_METHODS and before is None:
                before = tree(self.root)
            status, _, reply = self.post(reader, body)
            if method in READ_METHODS:
                self.assertEqual(status, 200, (api, version, method, reply))
                self.assertNotEqual(reply.get('error', {}).get('code'), 108, (api, method))
            else:
                self.assertEqual((status, reply['error']['code']), (403, 108), (api, version, method))
                self.assertIn('helpdesk is read-only', reply['error']['body']['desc'])
        self.assertEqual(tree(self.root), before, 'a refused call changed a file')
        status, _, text = self.server.http('GET', '/metrics', None, {'Authorization': f'Bearer {reader}'})
        self.assertEqual(status, 200)
        self.assertIn('dhcp_pool_free', text)
        for api, version, method, params in rows:
            if method not in READ_METHODS:
                status, _, reply = self.post(writer, {'api': api, 'version': version, 'method': method,
                                                      'params': params})
                self.assertEqual(status, 200, (api, method, reply))
        log = read(self.root, 'var/log/webapi.log')
        self.assertRegex(log, r'method=set status=403 time=\S+ token=helpdesk\n')
        self.assertRegex(log, r'method=set status=200 time=\S+ token=ops\n')
        self.assertNotIn(reader, log)

    # A revoked token stops at once on the running server, and so does every
    # session that was opened with it.
    def test_revoke_takes_effect_at_once(self):
        secret = self.add('ops')
        _, headers, reply = self.server.http('POST', '/session', {'token': secret}, {'X-Orva-Request': '1'})
        self.assertEqual((reply['data']['token'], reply['data']['readOnly']), ('ops', False))
        jar = {'Cookie': headers['Set-Cookie'].split(';')[0], 'X-Orva-Request': reply['data']['secret']}
        self.assertEqual(self.server.http('GET', '/session', None, jar)[0], 200)
        self.assertEqual(self.token('revoke', 'ops')[0], 0)
        self.assertEqual(self.server.http('GET', '/metrics', None, {'Authorization': f'Bearer {secret}'})[0], 401)
        self.assertEqual(self.server.http('GET', '/session', None, jar)[0], 401)
        self.assertEqual(self.server.http('POST', '/session', {'token': secret}, {'X-Orva-Request': '1'})[0], 401)
        self.assertEqual(self.server.http('GET', '/metrics', None,
                                          {'Authorization': f'Bearer {self.server.token}'})[0], 200)
        # A new token of the same name is another token: an old session of
        # the name, not looked at since the revoke, does not come back.
        _, headers, reply = self.server.http('POST', '/session', {'token': self.add('ops2')}, {'X-Orva-Request': '1'})
        old = {'Cookie': headers['Set-Cookie'].split(';')[0], 'X-Orva-Request': reply['data']['secret']}
        self.assertEqual(self.token('revoke', 'ops2')[0], 0)
        renewed = self.add('ops2', '--read-only')
        self.assertEqual(self.server.http('GET', '/session', None, old)[0], 401)
        _, _, reply = self.server.http('POST', '/session', {'token': renewed}, {'X-Orva-Request': '1', **old})
        self.assertEqual((reply['data']['token'], reply['data']['readOnly']), ('ops2', True))


class CallerTest(TokenCase):
    server_args = ('--module', os.path.join(H.BUILD, 'libecho_module.so'))

    # A handler learns who its call comes from: the token's name over HTTP,
    # a session's token's name, and "local" from the command line.
    def test_handler_sees_the_callers_token(self):
        ops = self.add('ops')
        body = {'api': 'Test.Echo', 'version': 1, 'method': 'caller'}
        self.assertEqual(self.post(self.server.token, body)[2]['data']['caller'], 'admin')
        self.assertEqual(self.post(ops, body)[2]['data']['caller'], 'ops')
        _, headers, reply = self.server.http('POST', '/session', {'token': ops}, {'X-Orva-Request': '1'})
        jar = {'Cookie': headers['Set-Cookie'].split(';')[0], 'X-Orva-Request': reply['data']['secret']}
        self.assertEqual(self.server.http('POST', '/webapi', body, jar)[2]['data']['caller'], 'ops')
        local = subprocess.run([os.path.join(H.BUILD, 'webapi'), 'call', '--module',
                                os.path.join(H.BUILD, 'libecho_module.so'), 'Test.Echo', '1', 'caller'],
                               env=dict(os.environ, ORVA_ROOT=self.root), capture_output=True, text=True, timeout=30)
        self.assertEqual(local.stdout.strip(), '{"success": true, "data": {"caller":"local"}}')


class ReadOnlyPageTest(TokenCase):
    # Signed in with a read-only token, the page says who is signed in and
    # offers nothing it cannot do; the session carries the token's name.
    def test_read_only_session(self):
        reader = self.add('helpdesk', '--read-only')
        reply = self.server.call('ORVA.Core.Network.DHCPServer.Reservation', 1, 'set', {'reservationData': [
            {'mac': '02:13:00:00:00:20', 'ip': '10.213.0.20', 'hostname': 'printer'}]})
        self.assertTrue(reply['success'], reply)
        write_leases(self.root, [('02:13:00:00:00:10', '10.213.0.137', 'laptop', 3600)])
        p = self.page
        p.open('/')
        p.visible('#token').send_keys(reader)
        p.click('Sign in')
        p.visible('#app')
        self.assertEqual(p.el('#signed-in-as').text, 'Signed in as helpdesk (read-only)')
        p.wait(lambda d: d.find_elements(By.CSS_SELECTOR, '.interface[aria-current="true"]'))
        p.wait(lambda d: d.find_elements(By.XPATH, '//label[normalize-space()="Domain"]'))
        self.assertFalse([b for b in p.all('#panel-settings button') if b.is_displayed()])
        p.tab('Reservations')
        p.wait(lambda d: d.find_elements(By.XPATH, '//button[normalize-space()="Export CSV"]'))
        p.text_appears('#reservation-table', 'printer')
        self.assertTrue(p.all('#reservation-table button'), 'the rows have their actions')
        shown = [b.text for b in p.all('#panel-reservations button') if b.is_displayed()]
        self.assertIn('Export CSV', shown)
        for hidden in ('Import CSV…', 'Add', 'Save list', 'Edit', 'Delete'):
            self.assertNotIn(hidden, shown)
        p.tab('Clients')
        p.text_appears('#client-table', 'laptop')
        self.assertTrue(p.all('#client-table .row-actions button'), 'the rows have their actions')
        shown = [b.text for b in p.all('#panel-clients button') if b.is_displayed()]
        self.assertNotIn('Release', shown)
        self.assertFalse([t for t in shown if t.startswith('Reserve')], shown)
        p.tab('Sessions')
        p.text_appears('#session-table', 'read-only')
        p.text_appears('#session-table', 'helpdesk')
        # The server refuses what the page does not offer.
        jar = {'Cookie': f'orva_session={p.session_cookie()["value"]}', 'X-Orva-Request': p.session_secret()}
        status, _, reply = self.server.http('POST', '/webapi', {'api': 'ORVA.Core.Network.DHCPServer', 'version': 1,
                                                                'method': 'set', 'params': {'ifname': 'eth0'}}, jar)
        self.assertEqual((status, reply['error']['code']), (403, 108))
        status, _, reply = self.server.http('GET', '/session', None, jar)
        self.assertEqual((reply['data']['token'], reply['data']['readOnly']), ('helpdesk', True))


if __name__ == '__main__':
    unittest.main(verbosity=2)
