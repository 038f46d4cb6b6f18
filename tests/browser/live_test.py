"""The client table against the live simulator: a real dnsmasq inside the
appliance's namespace and busybox udhcpc in the client's. Runs inside the
appliance namespace (tests/browser/run.sh starts it there)."""
import ipaddress
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'
ROOT = os.environ.get('ORVA_LIVE_ROOT', '')
PORT = int(os.environ.get('ORVA_LIVE_PORT', '0'))


class LiveServer(H.Server):
    """The simulator's webapi serve, which run.sh started."""

    def __init__(self):  # pylint: disable=super-init-not-called
        self.root, self.host, self.port, self.scheme = ROOT, '127.0.0.1', PORT, 'http'
        self.url = f'http://127.0.0.1:{PORT}'
        self.ssl_context = None
        with open(os.path.join(ROOT, 'etc/orva/webapi.token')) as f:
            self.token = f.read().strip()


def dhcp_client(*args):
    """udhcpc in the client namespace: the address it was given."""
    out = subprocess.run([H.SIM, 'client', *args], capture_output=True, text=True, timeout=90).stdout
    m = re.search(r'^ip=(\S+)$', out, re.M)
    return m.group(1) if m else None


@unittest.skipUnless(ROOT and PORT, 'needs the simulator (tests/browser/run.sh as root)')
class LiveClientsTest(unittest.TestCase):
    def setUp(self):
        self.server = LiveServer()
        reply = self.server.call(DHCP, 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'leasetime': 60, 'pdns': '10.213.0.1', 'domain': 'demo.lan',
            'subnetData': [{'activated': True, 'startip': '10.213.0.100', 'endip': '10.213.0.150',
                            'netmask': '255.255.255.0', 'gateway': '10.213.0.1'}]})
        self.assertTrue(reply['success'], reply)
        self.server.call(f'{DHCP}.Reservation', 1, 'set', {'reservationData': []})
        self.driver = H.browser()
        self.page = H.Page(self.driver, self.server)

    def tearDown(self):
        self.driver.quit()

    def row(self, hostname, ip=None):
        # The table refreshes under the test: a row read as it goes is
        # looked for again.
        for _ in range(5):
            try:
                for tr in self.page.all('#client-table tbody tr'):
                    if hostname in tr.text and (ip is None or tr.get_attribute('data-ip') == ip):
                        return tr
                return None
            except StaleElementReferenceException:
                continue
        return None

    # A lease udhcpc gets shows up in the table. Reserve asks which address
    # to keep: the suggested one outside the dynamic range is what the next
    # request gets; the reservation list, holding unsaved rows meanwhile,
    # says it changed and keeps both. Release takes the lease away.
    def test_lease_reserve_release(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        p.type(p.by_label('Client (MAC or client id)'), '02:13:00:00:00:99')
        p.type(p.by_label('Address'), '10.213.0.30')
        p.click('Add')
        p.tab('Clients')
        ip = dhcp_client('-x', 'hostname:laptop')
        self.assertIsNotNone(ip, 'udhcpc got no lease')
        p.wait(lambda d: self.row('laptop') is not None and ip in self.row('laptop').text, 20)
        self.assertIn('02:13:00:00:00:10', self.row('laptop').text)
        self.assertIn('active', self.row('laptop').text)
        p.screenshot('page-live-clients.png', full=False)

        p.press(self.row('laptop').find_element(By.XPATH, './/button[normalize-space()="Reserve…"]'))
        dialog = p.visible('dialog[open]')
        p.text_appears('dialog[open] .choice', 'Warning:')
        choices = [c.text for c in dialog.find_elements(By.CSS_SELECTOR, '.choice')]
        suggested = choices[0].split()[0]
        self.assertIn('outside the dynamic range', choices[0])
        self.assertNotIn('Warning', choices[0])
        self.assertNotIn(suggested, ('10.213.0.0', '10.213.0.1'))  # the network, the gateway and appliance
        self.assertTrue(ipaddress.ip_address(suggested) < ipaddress.ip_address('10.213.0.100'), suggested)
        self.assertIn(ip, choices[1])
        self.assertRegex(choices[1], r'Warning: .*dynamic range')
        self.assertEqual(dialog.find_element(By.XPATH, './/label[normalize-space()="Host name"]/following::input[1]')
                         .get_attribute('value'), 'laptop')
        p.type(p.by_label('Note', dialog), 'desk 4')
        p.screenshot('page-reserve-dialog.png', full=False)
        p.click('Reserve', dialog)
        p.text_appears('#panel-clients .status', f'{suggested} is now reserved for laptop')
        self.assertEqual(p.d.switch_to.active_element.get_attribute('role'), 'status')
        v1 = self.server.call(f'{DHCP}.Reservation', 1, 'get')['data']['reservationList']
        self.assertEqual([(r['mac'], r['ip']) for r in v1], [('02:13:00:00:00:10', suggested)])
        v3 = self.server.call(f'{DHCP}.Reservation', 3, 'get')['data']['reservationList']['ipv4']
        self.assertEqual(v3[0]['comment'], 'desk 4')
        self.assertEqual(dhcp_client('-x', 'hostname:laptop'), suggested)
        p.wait(lambda d: self.row('laptop', suggested) is not None and 'reserved' in self.row('laptop', suggested).text, 20)
        # Once back, the words that it will come back give way; its lease
        # still runs out and is renewed, and the page says when.
        p.text_appears('#panel-clients .status', f'laptop holds its reserved address {suggested} now.')
        self.assertRegex(self.row('laptop', suggested).find_element(By.CSS_SELECTOR, 'td[data-label="Time left"]').text,
                         r'^\d+ (min|h)')

        p.tab('Reservations')
        p.text_appears('#panel-reservations .conflict', f'Added: 02:13:00:00:00:10 {suggested} laptop “desk 4”')
        p.click('Put my changes on the new list')
        p.click('Save list')
        p.text_appears('#panel-reservations .status', 'Saved 2 reservations')
        v1 = self.server.call(f'{DHCP}.Reservation', 1, 'get')['data']['reservationList']
        self.assertEqual(sorted(r['ip'] for r in v1), sorted(['10.213.0.30', suggested]))

        p.tab('Clients')
        p.wait(lambda d: self.row('laptop', suggested) is not None, 20)
        place = [tr.get_attribute('data-ip') for tr in p.all('#client-table tbody tr')].index(suggested)
        p.press(self.row('laptop', suggested).find_element(By.XPATH, './/button[normalize-space()="Release"]'))
        p.text_appears('#panel-clients .status', f'Released {suggested}')
        p.wait(lambda d: self.row('laptop', suggested) is None, 20)
        # Focus goes to the row now in its place, else to the search box.
        rows = p.all('#client-table tbody tr')
        focused = p.d.switch_to.active_element
        if rows:
            self.assertEqual(focused.text, 'Release')
            self.assertEqual(focused.find_element(By.XPATH, './ancestor::tr').get_attribute('data-ip'),
                             rows[min(place, len(rows) - 1)].get_attribute('data-ip'))
        else:
            self.assertEqual(focused.get_attribute('id'), 'client-search')

    # Switched off and on again from the page, the server serves a real
    # client again without each subnet being switched on by hand.
    def test_off_and_on_serves_again(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        p.click('Save settings')
        p.text_appears('.settings .status', 'Saved.')
        p.text_appears('.interface', 'DHCP off')
        p.press(p.by_label('DHCP server on this interface'))
        p.text_appears('.note', 'Switching on brings back Subnet 1 (10.213.0.100 – 10.213.0.150)')
        p.click('Save settings')
        p.text_appears('.settings .status', 'Saved.')
        p.text_appears('.interface', 'DHCP on')
        ip = dhcp_client('-x', 'hostname:after-restart')
        self.assertIsNotNone(ip, 'no lease after switching DHCP off and on')
        self.assertTrue(ipaddress.ip_address('10.213.0.100') <= ipaddress.ip_address(ip) <= ipaddress.ip_address('10.213.0.150'))


@unittest.skipUnless(ROOT and PORT, 'needs the simulator (tests/browser/run.sh as root)')
class HttpsTest(unittest.TestCase):
    # On the appliance's LAN address the server speaks only HTTPS, with a
    # self-signed pair it makes at the first start and keeps; the page signs
    # in over it with a Secure cookie.
    def test_https_beyond_loopback(self):
        root = H.make_root()
        try:
            server = H.Server(root, '--listen', '10.213.0.1')
            try:
                self.assertEqual(server.scheme, 'https')
                key = os.path.join(root, 'etc/orva/webapi-tls.key')
                cert = os.path.join(root, 'etc/orva/webapi-tls.crt')
                self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
                # Verified against the certificate itself: its name is the address.
                status, _, reply = server.http('POST', '/webapi', {'api': DHCP, 'version': 1, 'method': 'get',
                                                                   'params': {'ifname': 'eth0'}},
                                               {'Authorization': f'Bearer {server.token}'})
                self.assertEqual((status, reply['success']), (200, True))
                plain = subprocess.run(['curl', '-s', '-o', '/dev/null', '-w', '%{http_code}', '--max-time', '5',
                                        f'http://10.213.0.1:{server.port}/'], capture_output=True, text=True)
                self.assertNotEqual(plain.stdout, '200')
                driver = H.browser()
                try:
                    page = H.Page(driver, server)
                    page.sign_in()
                    self.assertTrue(page.session_cookie()['secure'])
                finally:
                    driver.quit()
                with open(cert) as f:
                    first = f.read()
            finally:
                server.stop()
            server = H.Server(root, '--listen', '10.213.0.1')
            server.stop()
            with open(cert) as f:
                self.assertEqual(f.read(), first, 'a restart made a new certificate')
        finally:
            H.remove_root(root)


if __name__ == '__main__':
    unittest.main(verbosity=2)
