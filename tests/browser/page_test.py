"""The page against a real `webapi serve` on a file-only root, driven in
headless Chromium as an administrator uses it: one test per task."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'


def read(root, path):
    try:
        with open(os.path.join(root, path.lstrip('/'))) as f:
            return f.read()
    except FileNotFoundError:
        return ''


def write_leases(root, records):
    """Lease-log records as the lease writer appends them."""
    now = int(time.time())
    with open(os.path.join(root, 'etc/dhcpd/dhcpd-leases.log'), 'a') as f:
        for mac, ip, host, seconds in records:
            f.write(f'{now + seconds} {mac} {ip} {host} eth0\n')


class PageCase(unittest.TestCase):
    server_args = ()

    def setUp(self):
        self.root = H.make_root()
        self.server = H.Server(self.root, *self.server_args)
        self.driver = H.browser()
        self.page = H.Page(self.driver, self.server)

    def tearDown(self):
        errors = [e for e in self.page.console_errors()
                  if 'Failed to load resource' not in e['message']]
        self.driver.quit()
        self.server.stop()
        H.remove_root(self.root)
        self.assertEqual(errors, [], 'the page logged errors')

    def subnet_field(self, n, label):
        fieldset = self.page.wait(lambda d: d.find_element(By.XPATH, f'//fieldset[legend[normalize-space()="Subnet {n}"]]'))
        return self.page.by_label(label, fieldset)

    def save_settings(self, expect='Saved.'):
        self.page.click('Save settings')
        self.page.text_appears('.settings .status', expect)


class SettingsTest(PageCase):
    # The settings a person types end up in dnsmasq's fragments, and a reload
    # shows what is stored.
    def test_settings_reach_the_files_and_come_back(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        p.type(p.by_label('Lease time'), '90')
        p.type(p.by_label('Primary DNS server'), '192.168.7.1')
        p.type(p.by_label('Domain'), 'office.lan')
        p.click('Add subnet')
        for label, value in (('First address', '192.168.7.100'), ('Last address', '192.168.7.199'),
                             ('Gateway', '192.168.7.1')):
            p.type(self.subnet_field(1, label), value)
        p.press(p.by_label('Network boot (PXE) on this interface'))
        for label, value in (('First address', '192.168.7.200'), ('Last address', '192.168.7.220'),
                             ('Netmask', '255.255.255.0'), ('Gateway', '192.168.7.1'), ('DNS server', '192.168.7.1'),
                             ('Boot file', 'pxelinux.0')):
            section = p.d.find_element(By.XPATH, '//section[h2="Network boot"]')
            p.type(p.by_label(label, section), value)
        p.press(p.by_label('Proxy auto-discovery (WPAD, option 252)'))
        p.type(p.by_label('WPAD address'), 'http://wpad.office.lan/wpad.dat')
        self.save_settings()

        conf = read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf')
        self.assertIn('dhcp-range=set:eth00,192.168.7.100,192.168.7.199,255.255.255.0,5400', conf)
        self.assertIn('option:dns-server,192.168.7.1', conf)
        self.assertIn('domain-name,office.lan', conf)
        self.assertIn('pxelinux.0', read(self.root, 'etc/dhcpd/dhcpd-eth0-pxe.conf'))
        self.assertIn('wpad.office.lan/wpad.dat', ''.join(
            read(self.root, f'etc/dhcpd/{n}') for n in os.listdir(os.path.join(self.root, 'etc/dhcpd'))))

        p.d.refresh()
        p.visible('#app')
        self.assertEqual(p.by_label('Domain').get_attribute('value'), 'office.lan')
        self.assertEqual(self.subnet_field(1, 'Last address').get_attribute('value'), '192.168.7.199')
        self.assertTrue(p.by_label('DHCP server on this interface').is_selected())
        p.text_appears('.interface', 'DHCP on')
        p.screenshot('page-settings.png')

        # A subnet switched off and a second one removed again.
        p.click('Add subnet')
        for label, value in (('First address', '192.168.8.10'), ('Last address', '192.168.8.20'),
                             ('Gateway', '192.168.8.1')):
            p.type(self.subnet_field(2, label), value)
        self.save_settings()
        self.assertIn('192.168.8.10', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth01.conf'))
        p.click('Remove subnet', p.d.find_element(By.XPATH, '//fieldset[legend="Subnet 2"]'))
        p.press(self.subnet_field(1, 'Serve this subnet'))
        self.save_settings()
        self.assertNotIn('192.168.8.10', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth01.conf'))
        self.assertIn('enable="no"', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.info'))

    # A value the server refuses is shown at its field, and nothing changes.
    def test_refused_value_is_shown_at_its_field(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        p.type(p.by_label('Primary DNS server'), '192.168.7.1')
        p.click('Add subnet')
        for label, value in (('First address', '192.168.7.100'), ('Last address', '192.168.7.300'),
                             ('Gateway', '192.168.7.1')):
            p.type(self.subnet_field(1, label), value)
        p.click('Save settings')
        field = self.subnet_field(1, 'Last address')
        p.wait(lambda d: field.get_attribute('aria-invalid') == 'true')
        message = field.find_element(By.XPATH, '../..//p[contains(@class,"field-message")]'
                                     if field.find_element(By.XPATH, '..').get_attribute('class') == 'with-unit'
                                     else '..//p[contains(@class,"field-message")]')
        self.assertIn('not an IPv4 address', message.text)
        self.assertIn('Nothing was saved', p.el('.settings .status').text)
        self.assertEqual(p.d.switch_to.active_element, field)
        self.assertEqual(read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'), '')
        p.d.execute_script('arguments[0].scrollIntoView({block: "center"})', field)
        p.screenshot('page-settings-refused.png', full=False)


class ReservationsTest(PageCase):
    def add(self, client, ip, hostname=''):
        p = self.page
        p.type(p.by_label('Client (MAC or client id)'), client)
        p.type(p.by_label('Address'), ip)
        p.type(p.by_label('Host name'), hostname)
        p.click('Add')

    def table_ips(self):
        return [r.find_elements(By.TAG_NAME, 'td')[1].text
                for r in self.page.all('#reservation-table tbody tr') if len(r.find_elements(By.TAG_NAME, 'td')) > 1]

    def save(self):
        self.page.click('Save list')
        self.page.text_appears('.card .status', 'Saved')

    # Rows added, edited, searched and deleted; the saved list is the file.
    def test_add_edit_search_delete(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        self.add('aa:bb:cc:dd:ee:01', '192.168.7.10', 'printer')
        self.add('aa:bb:cc:dd:ee:02', '192.168.7.11', 'nas')
        self.add('not-a-mac', '192.168.7.12')
        self.assertIn('neither a MAC address', p.el('#new-message').text)
        self.save()
        stored = read(self.root, 'etc/dhcpd/dhcpdStatic.ori')
        self.assertIn('aa:bb:cc:dd:ee:01', stored)
        self.assertIn('192.168.7.11', stored)

        p.click('Edit', p.d.find_element(By.XPATH, '//tr[td="192.168.7.11"]'))
        host = p.d.find_element(By.CSS_SELECTOR, 'tr.editing input[aria-label="Host name"]')
        p.type(host, 'backup')
        host.send_keys(Keys.ENTER)
        p.type(p.el('#reservation-search'), 'print')
        p.wait(lambda d: self.table_ips() == ['192.168.7.10'])
        p.type(p.el('#reservation-search'), '')
        p.click('Delete', p.d.find_element(By.XPATH, '//tr[td="192.168.7.10"]'))
        self.save()
        stored = read(self.root, 'etc/dhcpd/dhcpdStatic.ori')
        self.assertNotIn('192.168.7.10', stored)
        self.assertIn('backup', stored)
        p.d.refresh()
        p.visible('#app')
        p.wait(lambda d: self.table_ips() == ['192.168.7.11'])

    # Export writes the list as CSV; importing a file takes its good rows and
    # reports each refused one with the reason.
    def test_csv_round_trip(self):
        p = self.page
        downloads = tempfile.mkdtemp(prefix='orva-csv-')
        p.downloads_to(downloads)
        p.sign_in()
        p.tab('Reservations')
        self.add('aa:bb:cc:dd:ee:01', '192.168.7.10', 'printer')
        self.save()
        p.click('Export CSV')
        path = os.path.join(downloads, 'reservations.csv')
        p.wait(lambda d: os.path.exists(path) and os.path.getsize(path) > 0)
        with open(path, newline='') as f:
            exported = f.read()
        self.assertEqual(exported, 'client,ip,hostname\r\naa:bb:cc:dd:ee:01,192.168.7.10,printer\r\n')

        incoming = os.path.join(downloads, 'import.csv')
        with open(incoming, 'w', newline='') as f:
            f.write(exported + 'aa:bb:cc:dd:ee:02,192.168.7.11,nas\r\n'
                    'aa:bb:cc:dd:ee:03,192.168.7.999,bad\r\n'
                    '"00:01:00:01:aa:bb",2001:db8::10,"v6-host"\r\n'
                    'aa:bb:cc:dd:ee:04,192.168.7.13,bad_name!\r\n')
        p.el('#csv-file').send_keys(incoming)
        p.visible('#import-report')
        report = {r.find_elements(By.TAG_NAME, 'td')[0].text: r.text for r in p.all('#import-report tbody tr')}
        self.assertIn('Refused', report['2'])   # the exported row: reserved already
        self.assertIn('reserved already', report['2'])
        self.assertIn('Taken', report['3'])
        self.assertIn('not an IP address', report['4'])
        self.assertIn('Taken', report['5'])
        self.assertIn('not a host name', report['6'])
        p.screenshot('page-reservations.png')
        self.save()
        v2 = self.server.call(f'{DHCP}.Reservation', 2, 'get')['data']['reservationList']
        self.assertEqual(sorted(r['ip'] for r in v2['ipv4']), ['192.168.7.10', '192.168.7.11'])
        self.assertEqual([r['ip'] for r in v2['ipv6']], ['2001:db8::10'])


class ClientsTest(PageCase):
    # Leases show with their time left in words; a host name that holds
    # markup stays text; search, sort and paging work on the table.
    def test_client_table(self):
        write_leases(self.root, [
            ('02:13:00:00:00:10', '192.168.7.120', 'laptop', 7830),
            ('02:13:00:00:00:11', '192.168.7.9', '<img/src=x/onerror=alert(1)>', 3000),
            ('02:13:00:00:00:12', '192.168.7.100', 'phone', 200),
        ])
        self.server.call(DHCP, 1, 'set', {'ifname': 'eth0', 'enable': True, 'leasetime': 180, 'pdns': '192.168.7.1',
                                          'subnetData': [{'activated': True, 'startip': '192.168.7.100',
                                                          'endip': '192.168.7.150', 'netmask': '255.255.255.0',
                                                          'gateway': '192.168.7.1'}]})
        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 3)
        rows = [r.text for r in p.all('#client-table tbody tr')]
        self.assertIn('192.168.7.9', rows[0])          # numeric address order
        self.assertIn('<img/src=x/onerror=alert(1)>', rows[0])
        self.assertEqual(p.all('#client-table img'), [])
        self.assertIn('2 h 10 min', rows[2])
        p.screenshot('page-clients.png')

        p.d.find_element(By.XPATH, '//th[@data-key="hostname"]//button').click()
        p.wait(lambda d: 'laptop' in p.all('#client-table tbody tr')[1].text)
        self.assertEqual(p.d.find_element(By.XPATH, '//th[@data-key="hostname"]').get_attribute('aria-sort'), 'ascending')
        p.type(p.el('#client-search'), 'PHONE')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 1 and 'phone' in p.all('#client-table tbody tr')[0].text)

        # The refresh keeps the rows' elements: nothing is redrawn.
        row = p.all('#client-table tbody tr')[0]
        p.d.execute_script('arguments[0].dataset.mark = "kept"', row)
        time.sleep(4.5)
        self.assertEqual(p.all('#client-table tbody tr')[0].get_attribute('data-mark'), 'kept')
        # That poll was answered "not modified"; a lease that comes after it
        # shows at the next one.
        write_leases(self.root, [('02:13:00:00:00:13', '192.168.7.60', 'phone-2', 600)])
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 2)
        self.assertIn('phone-2', p.all('#client-table tbody tr')[1].text)

        p.tab('Pool health')
        p.visible('.pool')
        self.assertIn('192.168.7.0/24', p.el('.pool').text)
        bar = p.el('.pool .bar')
        self.assertRegex(bar.get_attribute('aria-label'), r'2 leased, 0 reserved, 49 free of 51')
        p.screenshot('page-pools.png')

        p.d.set_window_size(390, 844)
        p.tab('Clients')
        p.type(p.el('#client-search'), '')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 4)
        p.screenshot('page-phone.png', full=False)


class Ipv6Test(PageCase):
    def setUp(self):
        super().setUp()
        with open(os.path.join(self.root, 'etc/orva/interfaces'), 'w') as f:
            f.write('eth0 0 10.213.0.1/24 2001:db8::1/64\n')

    def section(self):
        return self.page.wait(lambda d: d.find_element(By.XPATH, '//section[h2="IPv6"][.//fieldset]'))

    # The IPv6 section: each mode with its sentence, the range only for the
    # stateful mode, a refused value at its field before anything is saved,
    # the fragment written, and the settings back on reload.
    def test_ipv6_section(self):
        p = self.page
        p.sign_in()
        section = self.section()
        self.assertIn('2001:db8::/64', section.text)
        self.assertIn('Router advertisements only', section.text)
        self.assertFalse(p.by_label('off', section).get_attribute('checked') is None)
        p.press(p.by_label('ra-only', section))
        self.assertEqual([e for e in section.find_elements(By.XPATH, './/label[normalize-space()="First address"]')
                          if e.is_displayed()], [])
        p.press(p.by_label('stateful', section))
        p.type(p.by_label('First address', section), '::100')
        p.type(p.by_label('Last address', section), '::1ff')
        p.type(p.by_label('IPv6 DNS servers', section), '::, 2001:db8::zz')
        p.click('Save IPv6 settings', section)
        p.text_appears('.ipv6 .field-message', 'Is not an IPv6 address')
        p.text_appears('.ipv6 .status', 'Nothing was saved')
        self.assertEqual(read(self.root, 'etc/dhcpd/ipv6-eth0.conf'), '')
        p.type(p.by_label('IPv6 DNS servers', section), '::, 2001:db8::53')
        p.press(p.by_label('SLAAC beside DHCPv6', section))
        p.press(section.find_element(By.XPATH, './/summary[normalize-space()="Router advertisement"]'))
        p.press(p.by_label('high', section))
        p.click('Save IPv6 settings', section)
        p.text_appears('.ipv6 .status', 'Saved.')
        conf = read(self.root, 'etc/dhcpd/ipv6-eth0.conf')
        self.assertIn('dhcp-range=::100,::1ff,constructor:eth0,slaac,64,86400\n', conf)
        self.assertIn('dhcp-option=tag:eth0,option6:dns-server,[::],[2001:db8::53]\n', conf)
        self.assertIn('ra-param=eth0,high,0\n', conf)
        self.assertEqual(read(self.root, 'etc/dhcpd/ipv6-eth0.info'), 'enable="yes"\n')
        p.open('/')
        section = self.section()
        self.assertIsNotNone(p.by_label('stateful', section).get_attribute('checked'))
        self.assertEqual(p.by_label('First address', section).get_attribute('value'), '::100')
        self.assertEqual(p.by_label('IPv6 DNS servers', section).get_attribute('value'), '::, 2001:db8::53')
        p.screenshot('page-ipv6.png')
        # Changed by someone else since the page loaded them: the save is
        # refused and undoes nothing.
        self.server.call(DHCP + '.IPv6', 1, 'set', {'ifname': 'eth0', 'mode': 'ra-only'})
        p.type(p.by_label('Lease time', section), '60')
        p.click('Save IPv6 settings', section)
        p.text_appears('.ipv6 .problems', 'the IPv6 settings changed since they were loaded')
        self.assertIn(',ra-only,', read(self.root, 'etc/dhcpd/ipv6-eth0.conf'))
        p.click('Revert IPv6', section)
        p.wait(lambda d: d.execute_script("return document.getElementById('ipv6-mode-ra-only')?.checked === true"))

    # An IPv6 lease shows in the client table by its address and DUID.
    def test_ipv6_lease_in_client_table(self):
        now = int(time.time())
        with open(os.path.join(self.root, 'etc/dhcpd/dhcpd-leases.log'), 'a') as f:
            f.write(f'{now + 3600} 00:01:00:01:32:cb:e4:53:02:13:00:00:00:10 2001:db8::105 v6pc eth0\n')
            f.write(f'{now + 3600} 02:13:00:00:00:11 10.213.0.120 v4pc eth0\n')
        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 2)
        row = next(r.text for r in p.all('#client-table tbody tr') if 'v6pc' in r.text)
        self.assertIn('2001:db8::105', row)
        self.assertIn('00:01:00:01:32:cb:e4:53:02:13:00:00:00:10', row)


class KeyboardTest(PageCase):
    # Everything a task needs is reachable without a mouse: sign in with the
    # keyboard, move between the tabs with the arrow keys, sort a column
    # with Enter.
    def test_keyboard_only(self):
        write_leases(self.root, [('02:13:00:00:00:10', '192.168.7.120', 'laptop', 3600),
                                 ('02:13:00:00:00:11', '192.168.7.9', 'zebra', 3600)])
        p = self.page
        p.open('/')
        p.visible('#token')
        self.assertEqual(p.d.switch_to.active_element.get_attribute('id'), 'token')
        p.d.switch_to.active_element.send_keys(self.server.token, Keys.ENTER)
        p.visible('#app')
        tab = p.el('#tab-settings')
        p.wait(lambda d: tab.get_attribute('aria-selected') == 'true')
        tab.send_keys(Keys.ARROW_RIGHT)
        p.wait(lambda d: d.switch_to.active_element.get_attribute('id') == 'tab-reservations')
        d = p.d
        d.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        p.wait(lambda d: p.el('#tab-clients').get_attribute('aria-selected') == 'true')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 2)
        self.assertIn('zebra', p.all('#client-table tbody tr')[0].text)  # by address: .9 first
        sort = d.find_element(By.XPATH, '//th[@data-key="hostname"]//button')
        d.execute_script('arguments[0].focus()', sort)
        d.switch_to.active_element.send_keys(Keys.ENTER)
        p.wait(lambda d: 'laptop' in p.all('#client-table tbody tr')[0].text)


if __name__ == '__main__':
    unittest.main(verbosity=2)
