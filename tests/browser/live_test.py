"""The client table against the live simulator: a real dnsmasq inside the
appliance's namespace and busybox udhcpc in the client's. Runs inside the
appliance namespace (tests/browser/run.sh starts it there)."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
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

    def row(self, hostname):
        for tr in self.page.all('#client-table tbody tr'):
            if hostname in tr.text:
                return tr
        return None

    # A lease udhcpc gets shows up in the table; Reserve makes its address a
    # reservation that the next request gets; Release takes it away.
    def test_lease_reserve_release(self):
        p = self.page
        p.sign_in()
        p.tab('Clients')
        ip = dhcp_client('-x', 'hostname:laptop')
        self.assertIsNotNone(ip, 'udhcpc got no lease')
        p.wait(lambda d: self.row('laptop') is not None and ip in self.row('laptop').text, 20)
        self.assertIn('02:13:00:00:00:10', self.row('laptop').text)
        self.assertIn('active', self.row('laptop').text)
        p.screenshot('page-live-clients.png', full=False)

        p.press(self.row('laptop').find_element(By.XPATH, './/button[normalize-space()="Reserve"]'))
        p.text_appears('#panel-clients .status', 'now reserved')
        v1 = self.server.call(f'{DHCP}.Reservation', 1, 'get')['data']['reservationList']
        self.assertEqual([(r['mac'], r['ip']) for r in v1], [('02:13:00:00:00:10', ip)])
        self.assertEqual(dhcp_client('-x', 'hostname:laptop'), ip)
        p.wait(lambda d: self.row('laptop') is not None and 'reserved' in self.row('laptop').text, 20)

        p.press(self.row('laptop').find_element(By.XPATH, './/button[normalize-space()="Release"]'))
        p.text_appears('#panel-clients .status', 'Released')
        p.wait(lambda d: self.row('laptop') is None, 20)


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
