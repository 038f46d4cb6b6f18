"""The client host names in the appliance's DNS on the page, against a real
`webapi serve` on a file-only root (whose network script has dnsmasq test
every set): the client table shows the name each client resolves as, and
while the appliance's own DNS server (named) runs, the page says plainly
that no name is published."""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import PageCase, write_leases  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'
NAMED_SENTENCE = "Names are not published: the appliance's own DNS server (named) answers DNS here"


class Named:
    """A process named "named" (a copy of sleep), under the lock that the
    module's tests hold while they count on whether one runs."""

    def __enter__(self):
        path = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'orva-named-process.lock')
        self.lock = open(path, 'a')
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.dir = tempfile.mkdtemp(prefix='orva-named-')
        program = os.path.join(self.dir, 'named')
        shutil.copy('/bin/sleep', program)
        self.proc = subprocess.Popen([program, '120'])
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()


class DnsNamesTest(PageCase):
    def set_domain(self, domain):
        reply = self.server.call(DHCP, 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'pdns': '10.213.0.1', 'leasetime': 90, 'domain': domain,
            'subnetData': [{'activated': True, 'pxe': False, 'startip': '10.213.0.100', 'endip': '10.213.0.149',
                            'netmask': '255.255.255.0', 'gateway': '10.213.0.1'}]})
        self.assertTrue(reply['success'], reply)

    def dns_names(self):
        """The name shown under each host name, by address ("" for none);
        {} while the table is being redrawn."""
        names = {}
        try:
            for row in self.page.all('#client-table tbody tr'):
                names[row.get_attribute('data-ip')] = row.find_element(By.CSS_SELECTOR, '.dns-name').text
        except StaleElementReferenceException:
            return {}
        return names

    def note(self):
        note = self.page.el('#client-dns-note')
        return note.text if note.is_displayed() else ''

    # An administrator reads, under each client's host name, the name it
    # resolves as: NAME.DOMAIN for a name that is a DNS label, nothing for a
    # client without a name or with one that is none. With named running
    # the table says why no name resolves; once it is gone and the settings
    # are saved again, the names are back.
    def test_client_table_shows_dns_names(self):
        if subprocess.run(['pgrep', '-x', 'named'], stdout=subprocess.DEVNULL).returncode == 0:
            self.skipTest('a process named "named" runs on this machine')
        self.set_domain('sim.lan')
        write_leases(self.root, [
            ('02:13:00:00:00:10', '10.213.0.120', 'laptop', 3600),
            ('02:13:00:00:00:11', '10.213.0.121', '*', 3600),
            ('02:13:00:00:00:12', '10.213.0.122', 'pc.other.lan', 3600),
        ])
        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 3)
        p.wait(lambda d: self.dns_names().get('10.213.0.120') == 'laptop.sim.lan')
        self.assertEqual(self.dns_names(), {'10.213.0.120': 'laptop.sim.lan', '10.213.0.121': '',
                                            '10.213.0.122': ''})
        self.assertEqual(self.note(), '')
        p.screenshot('page-clients-dns.png')

        with Named():
            self.set_domain('sim.lan')
            p.wait(lambda d: self.note() == NAMED_SENTENCE, timeout=15)
            self.assertEqual(set(self.dns_names().values()), {''})
            p.screenshot('page-clients-named.png')
        self.set_domain('sim.lan')
        p.wait(lambda d: self.note() == '' and self.dns_names().get('10.213.0.120') == 'laptop.sim.lan',
               timeout=15)

        # A set without a domain publishes nothing, and the note says what to set.
        self.set_domain('')
        p.wait(lambda d: 'no subnet of this interface has a domain' in self.note(), timeout=15)
        self.assertEqual(self.dns_names()['10.213.0.120'], '')


if __name__ == '__main__':
    unittest.main(verbosity=2)
