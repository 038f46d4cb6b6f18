"""The lease history on the page, against a real `webapi serve` on a
file-only root whose history the lease recorder wrote as dnsmasq's lease
script runs it: last seen in the client table, the reserved clients that
hold no lease, and a search of the events by address and time."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

RECORDER = os.path.join(H.BUILD, 'dhcp-lease-event')


def record(root, action, mac, ip, host, expires, ifname='eth0'):
    """One run of the recorder with dnsmasq's arguments and environment."""
    env = dict(os.environ, DNSMASQ_LEASE_EXPIRES=str(expires), DNSMASQ_INTERFACE=ifname)
    subprocess.run([RECORDER, os.path.join(root, 'var/lib/dhcpd/history.db'), action, mac, ip, host],
                   env=env, check=True)


def rows(page, table):
    """The rows' texts and data-event of a table in one read: the offline
    table is redrawn at every refresh, and a row found one moment may be
    gone the next."""
    return page.d.execute_script(
        'return [...document.querySelectorAll(arguments[0] + " tbody tr")]'
        '.map((r) => ({text: r.innerText, event: r.dataset.event || ""}))', table)


def local_input(seconds):
    """A datetime-local value of that Unix time in the browser's zone (UTC here)."""
    return time.strftime('%Y-%m-%dT%H:%M', time.localtime(seconds))


class LeaseHistoryTest(unittest.TestCase):
    def setUp(self):
        self.root = H.make_root()
        self.server = H.Server(self.root)
        self.driver = H.browser()
        self.page = H.Page(self.driver, self.server)

    def tearDown(self):
        errors = [e for e in self.page.console_errors() if 'Failed to load resource' not in e['message']]
        self.driver.quit()
        self.server.stop()
        H.remove_root(self.root)
        self.assertEqual(errors, [], 'the page logged errors')

    # An administrator sees when each client was last seen, which reserved
    # clients are offline (last seen at a time, or never), and finds who
    # held an address two hours ago.
    def test_last_seen_offline_and_search(self):
        now = int(time.time())
        with open(os.path.join(self.root, 'etc/dhcpd/dhcpd-leases.log'), 'a') as f:
            f.write(f'{now + 5400} 02:13:00:00:00:10 10.213.0.137 laptop eth0\n')
            f.write(f'{now + 5400} 02:13:00:00:00:11 10.213.0.138 tablet eth0\n')
        with open(os.path.join(self.root, 'etc/dhcpd/dhcpdStatic.ori'), 'w') as f:
            f.write('dhcp-host=02:13:00:00:00:10,laptop,10.213.0.137,86400\n'
                    'dhcp-host=02:13:00:00:00:20,printer,10.213.0.50,86400\n'
                    'dhcp-host=02:13:00:00:00:30,scanner,10.213.0.51,86400\n')
        record(self.root, 'add', '02:13:00:00:00:10', '10.213.0.137', 'laptop', now + 5400)
        # The printer released its lease; the scanner was never seen. An
        # old lease of 10.213.0.140 ran out two hours ago.
        record(self.root, 'add', '02:13:00:00:00:20', '10.213.0.50', 'printer', now + 3600)
        record(self.root, 'del', '02:13:00:00:00:20', '10.213.0.50', 'printer', now + 3600)
        record(self.root, 'del', '02:13:00:00:00:40', '10.213.0.140', 'old-pc', now - 7200, ifname='')

        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 2)
        self.assertEqual(p.el('#client-table th[data-key="lastSeen"]').get_attribute('textContent'), 'Last seen')
        p.wait(lambda d: 'just now' in p.all('#client-table tbody tr')[0].text)
        self.assertIn('never', p.all('#client-table tbody tr')[1].text)   # the tablet: no event recorded

        p.wait(lambda d: len(rows(p, '#offline-table')) == 2)
        offline = [r['text'] for r in rows(p, '#offline-table')]
        self.assertIn('printer', offline[0])
        self.assertIn('just now', offline[0])
        self.assertIn('scanner', offline[1])
        self.assertIn('never', offline[1])

        p.type(p.by_label('Address or client'), '10.213.0.140')
        p.d.execute_script('arguments[0].value = arguments[1]', p.by_label('From'), local_input(now - 3 * 3600))
        p.d.execute_script('arguments[0].value = arguments[1]', p.by_label('To'), local_input(now - 3600))
        p.click('Search')
        p.wait(lambda d: [r['event'] for r in rows(p, '#history-table')] == ['expired'])
        self.assertIn('02:13:00:00:00:40', rows(p, '#history-table')[0]['text'])
        self.assertIn('1 event', p.el('#lease-history .page-info').text)

        # A client in any letter case, every time: newest first.
        p.type(p.by_label('Address or client'), '02:13:00:00:00:20'.upper())
        p.d.execute_script('arguments[0].value = ""; arguments[1].value = ""', p.by_label('From'), p.by_label('To'))
        p.click('Search')
        p.wait(lambda d: [r['event'] for r in rows(p, '#history-table')] == ['released', 'granted'])
        p.screenshot('page-lease-history.png')

        p.d.execute_script('arguments[0].value = arguments[1]', p.by_label('To'), local_input(now - 86400))
        p.click('Search')
        p.text_appears('#lease-history .status', 'No event matches the search.')

    # With nothing recorded yet the page says so, and shows no client as
    # never seen.
    def test_no_history_yet(self):
        now = int(time.time())
        with open(os.path.join(self.root, 'etc/dhcpd/dhcpd-leases.log'), 'a') as f:
            f.write(f'{now + 5400} 02:13:00:00:00:10 10.213.0.137 laptop eth0\n')
        with open(os.path.join(self.root, 'etc/dhcpd/dhcpdStatic.ori'), 'w') as f:
            f.write('dhcp-host=02:13:00:00:00:20,printer,10.213.0.50,86400\n')
        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 1)
        p.wait(lambda d: len(rows(p, '#offline-table')) == 1)
        # An empty history is no error: a plain note above the rows it is about.
        p.text_appears('#offline-clients .status', 'Last seen is not known: no lease event has been recorded yet.')
        self.assertEqual(p.el('#offline-clients .status').get_attribute('data-kind'), 'note')
        self.assertTrue(rows(p, '#offline-table')[0]['text'].endswith('—'))
        self.assertTrue(p.all('#client-table tbody tr')[0].find_element(By.CSS_SELECTOR, 'td[data-label="Last seen"]')
                        .text == '—')
        p.click('Search')
        p.text_appears('#lease-history .status', 'No lease event has been recorded yet.')
        self.assertEqual(p.el('#lease-history .status').get_attribute('data-kind'), 'note')


if __name__ == '__main__':
    unittest.main(verbosity=2)
