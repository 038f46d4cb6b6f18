"""Sessions of the page against a real `webapi serve`, in headless Chromium:
sign-in and its limits, the session's secret, the Host and Origin rules,
pages of other sites and of other ports of 127.0.0.1, the session list."""
import http.client
import http.server
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
from page_test import DHCP, PageCase, read  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SET_BODY = {'api': DHCP, 'version': 1, 'method': 'set',
            'params': {'ifname': 'eth0', 'enable': True, 'pdns': '10.6.6.6', 'leasetime': 60,
                       'subnetData': [{'activated': True, 'startip': '10.6.6.10', 'endip': '10.6.6.20',
                                       'netmask': '255.255.255.0', 'gateway': '10.6.6.1'}]}}
FRAGMENT = 'etc/dhcpd/dhcpd-eth0-eth00.conf'


class HostilePage:
    """A page of its own on another port of 127.0.0.1, as a local program or
    a page the administrator was lured to would serve it."""

    def __init__(self, html):
        body = html.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.port = self.server.server_port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SessionTest(PageCase):
    server_args = ('--session-lifetime', '3')

    def post_webapi(self, headers, body=None):
        return self.server.http('POST', '/webapi', body or {'api': DHCP, 'version': 1, 'method': 'get',
                                                            'params': {'ifname': 'eth0'}}, headers)

    def raw(self, method, path, headers, chunks=None, body=None):
        """(status, reply) of one request as given, chunked when chunks is a list."""
        conn = http.client.HTTPConnection(self.server.host, self.server.port, timeout=10)
        try:
            conn.putrequest(method, path, skip_host='Host' in headers, skip_accept_encoding=True)
            for k, v in headers.items():
                conn.putheader(k, v)
            if chunks is not None:
                conn.putheader('Transfer-Encoding', 'chunked')
            elif body is not None:
                conn.putheader('Content-Length', str(len(body)))
            conn.endheaders()
            try:
                if chunks is not None:
                    for c in chunks:
                        conn.send(b'%x\r\n%s\r\n' % (len(c), c))
                    conn.send(b'0\r\n\r\n')
                elif body is not None:
                    conn.send(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the server may refuse and close before the rest is sent
            r = conn.getresponse()
            text = r.read().decode()
            try:
                return r.status, json.loads(text)
            except ValueError:
                return r.status, text
        finally:
            conn.close()

    def log_lines(self, what):
        return [line for line in read(self.root, 'var/log/webapi.log').splitlines() if what in line]

    # Without token or session nothing but the page's files is served; the
    # token as Bearer keeps working for scripts; the session cookie needs the
    # session's own secret with it, on every request; sign-out ends it.
    def test_sign_in_rules(self):
        p = self.page
        status, headers, _ = self.server.http('GET', '/')
        self.assertEqual(status, 200)
        csp = headers['Content-Security-Policy']
        self.assertIn("script-src 'self'", csp)
        self.assertIn("default-src 'none'", csp)
        self.assertEqual(headers['Cache-Control'], 'no-cache')
        status, headers, _ = self.server.http('GET', '/js/app.js')
        self.assertEqual(headers['Content-Type'], 'text/javascript; charset=utf-8')
        self.assertEqual(self.post_webapi({})[0], 401)
        self.assertEqual(self.server.http('GET', '/session')[0], 401)
        status, headers, reply = self.post_webapi({'Authorization': f'Bearer {self.server.token}'})
        self.assertEqual((status, reply['success']), (200, True))
        self.assertEqual(headers['Cache-Control'], 'no-store')
        self.assertEqual(self.server.http('POST', '/session', {'token': 'f' * 64}, {'X-Orva-Request': '1'})[0], 401)
        self.assertEqual(self.server.http('POST', '/session', {'token': self.server.token})[0], 403)

        # The token field is no password field and is left empty.
        p.open('/')
        field = p.visible('#token')
        self.assertNotEqual(field.get_attribute('type'), 'password')
        self.assertEqual(field.get_attribute('autocomplete'), 'off')
        p.sign_in()
        cookie = p.session_cookie()
        self.assertTrue(cookie['httpOnly'])
        self.assertEqual(cookie['sameSite'], 'Strict')
        self.assertIn('expiry', cookie)
        secret = p.session_secret()
        self.assertRegex(secret, r'^[0-9a-f]{64}$')
        self.assertNotIn(secret, cookie['value'])
        self.assertIn('Signed in as admin', p.el('#signed-in-as').text)
        jar = {'Cookie': f'orva_session={cookie["value"]}'}
        self.assertEqual(self.post_webapi({**jar, 'X-Orva-Request': secret})[0], 200)
        for header in ({}, {'X-Orva-Request': '1'}, {'X-Orva-Request': secret[:-1]},
                       {'X-Orva-Request': self.server.token}):
            status, _, reply = self.post_webapi({**jar, **header})
            self.assertEqual(status, 403, header)
            self.assertIn('secret', reply['error']['body']['desc'])
            self.assertEqual(self.server.http('GET', '/session', None, {**jar, **header})[0], 403)
        status, _, reply = self.server.http('GET', '/session', None, {**jar, 'X-Orva-Request': secret})
        self.assertEqual((reply['data']['token'], reply['data']['readOnly']), ('admin', False))
        self.assertNotIn('secret', reply['data'])
        p.click('Sign out')
        p.visible('#sign-in')
        self.assertIsNone(p.session_secret())
        self.assertEqual(self.post_webapi({**jar, 'X-Orva-Request': secret})[0], 401)

    # A sign-in body is a token: a longer one is refused with 413 at its
    # declared length, before the body is read, and a chunked one once it
    # passes the limit; a short one is still read.
    def test_sign_in_body_is_small(self):
        head = {'X-Orva-Request': '1', 'Content-Type': 'application/json'}
        status, reply = self.raw('POST', '/session', {**head, 'Content-Length': '100000000'})
        self.assertEqual((status, reply['error']['code']), (413, 107))
        self.assertIn('512 bytes', reply['error']['body']['desc'])
        padded = json.dumps({'token': self.server.token, 'pad': 'x' * 600}).encode()
        status, reply = self.raw('POST', '/session', head, body=padded)
        self.assertEqual(status, 413)
        status, reply = self.raw('POST', '/session', head, chunks=[padded[i:i + 100] for i in range(0, len(padded), 100)])
        self.assertEqual((status, reply['error']['code']), (413, 107))
        token = json.dumps({'token': self.server.token}).encode()
        status, reply = self.raw('POST', '/session', head, chunks=[token[:10], token[10:]])
        self.assertEqual((status, reply['success']), (200, True))
        self.assertRegex(reply['data']['secret'], r'^[0-9a-f]{64}$')

    # A Host that names another server (a rebound name) reaches nothing,
    # not even the page's files or the sign-in; a request of another origin
    # cannot sign in or change anything, whatever it carries.
    def test_host_and_origin(self):
        for host in ('evil.example', f'evil.example:{self.server.port}', f'127.0.0.2:{self.server.port}', ''):
            for method, path in (('GET', '/'), ('POST', '/session'), ('POST', '/webapi')):
                status, reply = self.raw(method, path, {'Host': host, 'Authorization': f'Bearer {self.server.token}'})
                self.assertEqual(status, 421, (host, path))
                self.assertEqual(reply['error']['code'], 104)
                self.assertIn('localhost', reply['error']['body']['desc'])
        self.assertEqual(self.raw('GET', '/', {'Host': f'localhost:{self.server.port}'})[0], 200)
        own = f'http://127.0.0.1:{self.server.port}'
        sign_in = json.dumps({'token': self.server.token}).encode()
        for origin, site in ((f'http://127.0.0.1:{self.server.port + 1}', None), ('null', None),
                             (f'http://localhost:{self.server.port}', None), (None, 'same-site'),
                             (None, 'cross-site'), (own, 'same-site')):
            headers = {'X-Orva-Request': '1', 'Authorization': f'Bearer {self.server.token}'}
            if origin:
                headers['Origin'] = origin
            if site:
                headers['Sec-Fetch-Site'] = site
            for path, body in (('/session', sign_in), ('/webapi', json.dumps(SET_BODY).encode())):
                status, reply = self.raw('POST', path, headers, body=body)
                self.assertEqual(status, 403, (origin, site, path))
                self.assertIn('another origin', reply['error']['body']['desc'])
        status, reply = self.raw('POST', '/session', {'X-Orva-Request': '1', 'Origin': own,
                                                      'Sec-Fetch-Site': 'same-origin'}, body=sign_in)
        self.assertEqual(status, 200)
        self.assertEqual(read(self.root, FRAGMENT), '')

    # A session past its lifetime is refused, and the page asks to sign in.
    def test_expired_session(self):
        p = self.page
        p.sign_in()
        jar = {'Cookie': f'orva_session={p.session_cookie()["value"]}', 'X-Orva-Request': p.session_secret()}
        self.assertEqual(self.post_webapi(jar)[0], 200)
        time.sleep(3.5)
        self.assertEqual(self.post_webapi(jar)[0], 401)
        p.tab('Reservations')
        p.visible('#sign-in')
        self.assertIn('session has ended', p.el('#sign-in-status').text)
        p.screenshot('page-sign-in.png', full=False)

    # A form of another origin posting to /webapi in the signed-in browser
    # changes nothing: a cross-site one carries no cookie (SameSite), a
    # same-site one neither the secret nor the page's origin.
    def test_cross_site_form_post_is_refused(self):
        target = f'{self.server.url}/webapi'
        body = json.dumps(SET_BODY)[:-2] + ',"pad":"'
        html = ('<!doctype html><form id="f" method="POST" enctype="text/plain" action="%s">'
                "<input name='%s' value='\"}}'></form><script>document.getElementById('f').submit()</script>"
                % (target, body))
        evil = HostilePage(html)
        try:
            p = self.page
            p.sign_in()
            for origin in (f'http://localhost:{evil.port}/', f'http://127.0.0.1:{evil.port}/'):
                before = len(self.log_lines('POST /webapi'))
                p.d.get(origin)
                p.wait(lambda d: len(self.log_lines('POST /webapi')) > before)
                self.assertRegex(self.log_lines('POST /webapi')[-1], r'status=40[13]')
            self.assertEqual(read(self.root, FRAGMENT), '')
        finally:
            evil.close()


def settled_line_count(root, path, quiet=0.5, limit=10.0):
    """The file's line count once it has not grown for `quiet` seconds."""
    count = len(read(root, path).splitlines())
    deadline = time.monotonic() + limit
    still_since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = len(read(root, path).splitlines())
        if now != count:
            count, still_since = now, time.monotonic()
        elif time.monotonic() - still_since >= quiet:
            break
    return count


class AnotherPortTest(PageCase):
    # A page on another port of 127.0.0.1 gets the administrator's cookie
    # sent along (cookies do not keep to a port, and the two are same-site),
    # but not the session's secret: every way it tries to use the session is
    # refused, and it reads nothing.
    def test_page_on_another_port_cannot_use_the_session(self):
        target = self.server.url
        script = '''
const target = %s, body = %s, results = {};
async function attempt(name, request) {
  try { const r = await request(); results[name] = r.type + ' ' + r.status + ' ' + (await r.text()).length; }
  catch (e) { results[name] = 'refused'; }
}
(async () => {
  await attempt('blind', () => fetch(target + '/webapi', {method: 'POST', mode: 'no-cors', credentials: 'include',
    headers: {'Content-Type': 'text/plain'}, body}));
  await attempt('with header', () => fetch(target + '/webapi', {method: 'POST', credentials: 'include',
    headers: {'X-Orva-Request': '1', 'Content-Type': 'application/json'}, body}));
  await attempt('read', () => fetch(target + '/session', {credentials: 'include', headers: {'X-Orva-Request': '1'}}));
  await attempt('sign out', () => fetch(target + '/session', {method: 'DELETE', mode: 'no-cors', credentials: 'include'}));
  document.title = 'done ' + JSON.stringify(results);
})();
''' % (json.dumps(target), json.dumps(json.dumps(SET_BODY)))
        evil = HostilePage(f'<!doctype html><title>evil</title><script>{script}</script>')
        try:
            p = self.page
            p.sign_in()
            # The administrator's page loads its panels after sign-in: leave
            # it and let its last calls reach the log before counting, so
            # that only the hostile page's requests follow.
            p.d.get('about:blank')
            before = settled_line_count(self.root, 'var/log/webapi.log')
            p.d.get(f'http://127.0.0.1:{evil.port}/')
            p.wait(lambda d: d.title.startswith('done '))
            results = json.loads(p.d.title[len('done '):])
            # The hostile page's own console errors (the refused preflights)
            # are no errors of the administrator's page.
            p.d.get_log('browser')
            # An opaque reply at most (the browser blocks even that, as the
            # reply is marked same-origin): nothing of it can be read.
            self.assertIn(results['blind'], ('refused', 'opaque 0 0'))
            self.assertIn(results['sign out'], ('refused', 'opaque 0 0'))
            self.assertEqual(results['with header'], 'refused')
            self.assertEqual(results['read'], 'refused')
            lines = read(self.root, 'var/log/webapi.log').splitlines()[before:]
            access = [line for line in lines if line.startswith('access ')]
            self.assertTrue(any('POST /webapi' in line for line in access), lines)
            self.assertTrue(any('OPTIONS /webapi' in line for line in access), lines)
            for line in access:
                self.assertRegex(line, r'status=40[13]')
            self.assertEqual(read(self.root, FRAGMENT), '')
            # The administrator's own tab still works: its session was not ended.
            p.open('/')
            p.visible('#app')
        finally:
            evil.close()


class SecondTabTest(PageCase):
    # A tab opened by hand has no secret and signs in; it joins the
    # browser's session, so that the first tab keeps working.
    def test_second_tab_joins_the_session(self):
        p = self.page
        p.sign_in()
        first = p.d.current_window_handle
        cookie = p.session_cookie()['value']
        p.d.switch_to.new_window('tab')
        p.sign_in()
        self.assertEqual(p.session_cookie()['value'], cookie)
        p.d.switch_to.window(first)
        p.tab('Sessions')
        p.wait(lambda d: len(p.all('#session-table tbody tr')) == 1)
        self.assertIn('this session', p.el('#session-table').text)
        self.assertTrue(p.el('#app').is_displayed())


class SessionListTest(PageCase):
    # The Sessions tab lists every open session with where it came from and
    # marks this tab's; ending another one signs that browser out at once.
    def test_list_and_end(self):
        p = self.page
        _, headers, other = self.server.http('POST', '/session', {'token': self.server.token},
                                             {'X-Orva-Request': '1', 'User-Agent': 'HelpDeskBrowser/1.0'})
        theirs_jar = {'Cookie': headers['Set-Cookie'].split(';')[0], 'X-Orva-Request': other['data']['secret']}
        self.assertEqual(self.server.http('GET', '/session', None, theirs_jar)[0], 200)
        p.sign_in()
        p.tab('Sessions')
        rows = lambda: p.all('#session-table tbody tr')  # noqa: E731
        p.wait(lambda d: len(rows()) == 2)
        mine = [r for r in rows() if 'this session' in r.text]
        self.assertEqual(len(mine), 1)
        self.assertIn('127.0.0.1', mine[0].text)
        theirs = next(r for r in rows() if 'HelpDeskBrowser/1.0' in r.text)
        self.assertEqual(theirs.get_attribute('data-session'), other['data']['id'])
        self.assertNotIn(p.session_cookie()['value'], p.d.page_source)
        self.assertNotIn(p.session_secret(), p.d.page_source)
        p.screenshot('page-sessions.png', full=False)
        p.press(theirs.find_element(By.XPATH, './/button[normalize-space()="End"]'))
        p.text_appears('#panel-sessions .status', 'Ended the session')
        p.wait(lambda d: len(rows()) == 1)
        self.assertEqual(self.server.http('GET', '/session', None, theirs_jar)[0], 401)
        status, _, reply = self.server.http('DELETE', f'/sessions/{"0" * 32}', None,
                                            {'Authorization': f'Bearer {self.server.token}'})
        self.assertEqual((status, reply['error']['code']), (404, 101))
        # Ending this tab's own session signs it out.
        p.press(p.button('Sign out', p.el('#session-table')))
        p.visible('#sign-in')
        self.assertEqual(self.server.http('GET', '/sessions', None,
                                          {'Authorization': f'Bearer {self.server.token}'})[2]['data']['sessionList'],
                         [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
