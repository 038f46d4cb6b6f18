"""The page against a real `webapi serve` on a file-only root, driven in
headless Chromium as an administrator uses it: one test per task."""
import json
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

    def add_subnet(self, n, first, last, gateway='10.213.0.1'):
        """Add subnet, then its addresses typed into subnet n's fields."""
        self.page.click('Add subnet')
        for label, value in (('First address', first), ('Last address', last), ('Gateway', gateway)):
            self.page.type(self.subnet_field(n, label), value)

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
        p.type(p.by_label('Primary DNS server'), '10.213.0.1')
        p.type(p.by_label('Domain'), 'office.lan')
        self.add_subnet(1, '10.213.0.100', '10.213.0.199')
        p.press(p.by_label('Network boot (PXE) on this interface'))
        for label, value in (('First address', '10.213.0.200'), ('Last address', '10.213.0.220'),
                             ('Netmask', '255.255.255.0'), ('Gateway', '10.213.0.1'), ('DNS server', '10.213.0.1'),
                             ('Boot file', 'pxelinux.0')):
            section = p.d.find_element(By.XPATH, '//section[h2="Network boot"]')
            p.type(p.by_label(label, section), value)
        p.press(p.by_label('Proxy auto-discovery (WPAD, option 252)'))
        p.type(p.by_label('WPAD address'), 'http://wpad.office.lan/wpad.dat')
        self.save_settings()

        conf = read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf')
        self.assertIn('dhcp-range=set:eth00,10.213.0.100,10.213.0.199,255.255.255.0,5400', conf)
        self.assertIn('option:dns-server,10.213.0.1', conf)
        self.assertIn('domain-name,office.lan', conf)
        self.assertIn('pxelinux.0', read(self.root, 'etc/dhcpd/dhcpd-eth0-pxe.conf'))
        self.assertIn('wpad.office.lan/wpad.dat', ''.join(
            read(self.root, f'etc/dhcpd/{n}') for n in os.listdir(os.path.join(self.root, 'etc/dhcpd'))))

        p.d.refresh()
        p.visible('#app')
        self.assertEqual(p.by_label('Domain').get_attribute('value'), 'office.lan')
        self.assertEqual(self.subnet_field(1, 'Last address').get_attribute('value'), '10.213.0.199')
        self.assertTrue(p.by_label('DHCP server on this interface').is_selected())
        p.text_appears('.interface', 'DHCP on')
        p.screenshot('page-settings.png')

        # A subnet switched off and a second one removed again; focus stays
        # on the Save button after a save.
        self.add_subnet(2, '10.213.0.10', '10.213.0.20')
        self.save_settings()
        self.assertEqual(p.d.switch_to.active_element.text, 'Save settings')
        # "Saved." does not stay beside an edit made after it.
        self.assertTrue(any(s.text == 'Saved.' for s in p.all('#panel-settings .status')))
        p.type(p.by_label('Domain'), 'office2.lan')
        self.assertFalse(any(s.text == 'Saved.' for s in p.all('#panel-settings .status')))
        p.type(p.by_label('Domain'), 'office.lan')
        self.assertIn('10.213.0.10', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth01.conf'))
        p.click('Remove subnet', p.d.find_element(By.XPATH, '//fieldset[legend="Subnet 2"]'))
        p.press(self.subnet_field(1, 'Serve this subnet'))
        self.save_settings()
        self.assertNotIn('10.213.0.10', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth01.conf'))
        self.assertIn('enable="no"', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.info'))

    # A value the server refuses is shown at its field, and nothing changes.
    def test_refused_value_is_shown_at_its_field(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        p.type(p.by_label('Primary DNS server'), '10.213.0.1')
        self.add_subnet(1, '10.213.0.100', '10.213.0.300')
        p.click('Save settings')
        field = self.subnet_field(1, 'Last address')
        p.wait(lambda d: field.get_attribute('aria-invalid') == 'true')
        message = field.find_element(By.XPATH, '../..//p[contains(@class,"field-message")]'
                                     if field.find_element(By.XPATH, '..').get_attribute('class') == 'with-unit'
                                     else '..//p[contains(@class,"field-message")]')
        self.assertEqual('Not an IPv4 address.', message.text)
        self.assertIn('Nothing was saved', p.el('.settings .status').text)
        self.assertEqual(p.d.switch_to.active_element, field)
        self.assertEqual(read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'), '')
        p.d.execute_script('arguments[0].scrollIntoView({block: "center"})', field)
        p.screenshot('page-settings-refused.png', full=False)


def serve_subnet(server, first='10.213.0.100', last='10.213.0.150', **extra):
    """eth0 serving one subnet, set as a script sets it."""
    net = first.rsplit('.', 1)[0]
    reply = server.call(DHCP, 1, 'set', {'ifname': 'eth0', 'enable': True, 'leasetime': 180, 'pdns': f'{net}.1',
                                         'subnetData': [{'activated': True, 'startip': first, 'endip': last,
                                                         'netmask': '255.255.255.0', 'gateway': f'{net}.1'}], **extra})
    assert reply['success'], reply


class SettingsCheckTest(PageCase):
    def message_of(self, field):
        return field.find_element(By.XPATH, './ancestor::div[contains(@class,"field")][1]//p[contains(@class,"field-message")]')

    def dialog(self):
        return self.page.visible('dialog[open]')

    # Messages wait until a field is left, speak of "Subnet 1", "whole
    # number" and "minutes", carry one "Warning:" prefix, and a range error
    # of a whole subnet stands in that subnet's box.
    def test_messages_in_the_administrators_words(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        lease = p.by_label('Lease time')
        p.type(lease, 'ninety')
        time.sleep(0.5)
        self.assertEqual(self.message_of(lease).text, '', 'a message while still typing')
        lease.send_keys(Keys.TAB)
        p.wait(lambda d: self.message_of(lease).text == 'Not a whole number of minutes.')
        p.type(lease, '90')
        p.type(p.by_label('Primary DNS server'), '10.213.0.1')
        self.add_subnet(1, '10.213.0.100', '10.213.0.150')
        p.click('Add subnet')
        first = self.subnet_field(2, 'First address')
        p.type(first, '10.213.0.140')
        first.send_keys(Keys.TAB)
        time.sleep(0.5)
        box = p.d.find_element(By.XPATH, '//fieldset[legend="Subnet 2"]')
        self.assertEqual(box.find_element(By.CSS_SELECTOR, '.group-message').text, '',
                         'a message about the subnet before its fields were left')
        p.type(self.subnet_field(2, 'Last address'), '10.213.1.160')
        p.type(self.subnet_field(2, 'Gateway'), '10.213.0.1')
        p.click('Save settings')
        p.text_appears('.settings .status', 'Nothing was saved')
        group = box.find_element(By.CSS_SELECTOR, '.group-message')
        p.wait(lambda d: 'first address to last address' in group.text.lower())
        text = p.el('#panel-settings').text
        for api_word in ('subnetData', 'startip', 'endip', 'Is not an int', 'Warning: Warning:'):
            self.assertNotIn(api_word, text)
        # Two warnings at one field: one prefix.
        p.type(self.subnet_field(2, 'First address'), '10.213.0.1')
        p.type(self.subnet_field(2, 'Last address'), '10.213.0.120')
        p.click('Save settings')
        dialog = self.dialog()
        self.assertIn('Subnet 2, first address:', dialog.text)
        self.assertIn('overlaps Subnet 1', dialog.text)
        p.screenshot('page-settings-warnings.png', full=False)
        p.click('Go back', dialog)
        message = self.message_of(self.subnet_field(2, 'First address'))
        p.wait(lambda d: message.text.startswith('Warning: '))
        self.assertEqual(message.text.count('Warning:'), 1, message.text)
        self.assertIn("appliance's own address", message.text)
        self.assertIn('overlaps Subnet 1', message.text)
        self.assertEqual(read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'), '')

    # A setting that the module declares (its describe) shows as a field of
    # its own, with the dry run's warning at it: "Serve only reserved
    # clients" without any reservation asks before the save; saved anyway,
    # it reaches the interface's own fragment, comes back after a reload and
    # goes again when switched off.
    def test_declared_setting_with_its_warning(self):
        serve_subnet(self.server)
        p = self.page
        p.sign_in()
        field = p.by_label('Serve only reserved clients')
        self.assertFalse(field.is_selected())
        self.assertIn('without a reservation', p.d.find_element(By.ID, f'{field.get_attribute("id")}-hint').text)
        p.press(field)
        message = self.message_of(field)
        p.wait(lambda d: 'no reservation lies in a subnet' in message.text)
        self.assertTrue(message.text.startswith('Warning: '), message.text)
        p.click('Save settings')
        dialog = self.dialog()
        self.assertIn('Serve only reserved clients', dialog.text)
        p.click('Save anyway', dialog)
        p.text_appears('.settings .status', 'Saved.')
        self.assertIn('dhcp-ignore=tag:!known,tag:eth0', read(self.root, 'etc/dhcpd/server-eth0.conf'))
        p.d.refresh()
        p.visible('#app')
        field = p.by_label('Serve only reserved clients')
        self.assertTrue(field.is_selected())
        p.press(field)
        self.save_settings()
        self.assertEqual(read(self.root, 'etc/dhcpd/server-eth0.conf'), '')

    # A warning asks before the save; after "Save anyway" it stays at its
    # field and on the pool card.
    def test_warnings_need_save_anyway_and_stay_visible(self):
        p = self.page
        p.sign_in()
        p.press(p.by_label('DHCP server on this interface'))
        p.type(p.by_label('Primary DNS server'), '10.213.0.1')
        self.add_subnet(1, '10.9.0.100', '10.9.0.150', '10.9.0.1')
        p.click('Save settings')
        dialog = self.dialog()
        self.assertIn('Save with a warning?', dialog.text)
        self.assertIn('Subnet 1, first address: No address of eth0 lies in 10.9.0.0/24', dialog.text)
        p.click('Go back', dialog)
        p.text_appears('.settings .status', 'Nothing was saved')
        self.assertEqual(read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'), '')
        p.click('Save settings')
        p.click('Save anyway', self.dialog())
        p.text_appears('.settings .status', 'Saved.')
        self.assertIn('10.9.0.100', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'))
        message = self.message_of(self.subnet_field(1, 'First address'))
        p.wait(lambda d: 'No address of eth0 lies in 10.9.0.0/24' in message.text)
        p.d.refresh()
        p.visible('#app')
        message = self.message_of(self.subnet_field(1, 'First address'))
        p.wait(lambda d: message.text.startswith('Warning: No address of eth0'))
        p.tab('Pool health')
        p.text_appears('.pool', 'Warning: No address of eth0 lies in 10.9.0.0/24')

    # Enter in a field checks it and says how to save; nothing is written.
    def test_enter_does_not_save(self):
        p = self.page
        p.sign_in()
        domain = p.by_label('Domain')
        p.type(domain, 'office.lan')
        domain.send_keys(Keys.ENTER)
        p.text_appears('.settings .status', 'Not saved yet: press Save settings')
        time.sleep(0.5)
        self.assertNotIn('office.lan', ''.join(read(self.root, f'etc/dhcpd/{n}')
                                               for n in os.listdir(os.path.join(self.root, 'etc/dhcpd'))))
        self.assertEqual(p.d.switch_to.active_element, domain)

    # Switched off and on again, the server brings back what served, and
    # the page says so before the save.
    def test_off_and_on_restores_the_subnets(self):
        serve_subnet(self.server, '10.213.0.100', '10.213.0.150')
        p = self.page
        p.sign_in()
        switch = p.by_label('DHCP server on this interface')
        self.assertTrue(switch.is_selected())
        p.press(switch)
        p.text_appears('.note', 'Switching off also stops every subnet')
        self.save_settings()
        self.assertIn('enable="no"', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.info'))
        p.d.execute_script('scrollTo(0, 0)')
        p.tab('Pool health')
        p.text_appears('.pool', 'Not served')
        p.tab('Settings')
        self.assertFalse(self.subnet_field(1, 'Serve this subnet').is_selected())
        p.press(p.by_label('DHCP server on this interface'))
        if self.server.has_call(f'{DHCP}.SwitchedOff', 1, 'get'):
            p.text_appears('.note', 'Switching on brings back Subnet 1 (10.213.0.100 – 10.213.0.150)')
        else:
            p.text_appears('.note', 'No subnet is switched on')
            p.click('Switch on every subnet')
        p.wait(lambda d: self.subnet_field(1, 'Serve this subnet').is_selected())
        self.save_settings()
        self.assertIn('enable="yes"', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.info'))
        p.text_appears('.interface', 'DHCP on')


class UnsavedWorkTest(PageCase):
    server_args = ('--session-lifetime', '4')

    # Typed settings stay across a tab switch (the tab says they are
    # unsaved); a reload and a sign-out ask first.
    def test_unsaved_settings_are_kept_or_warned_about(self):
        p = self.page
        p.sign_in()
        p.type(p.by_label('Domain'), 'kept.lan')
        p.tab('Reservations')
        self.assertIn('unsaved', p.el('#tab-settings').get_attribute('class'))
        p.tab('Settings')
        self.assertEqual(p.by_label('Domain').get_attribute('value'), 'kept.lan')

        # A reload or closing the tab: the page asks the browser to ask.
        unload = 'const e = new Event("beforeunload", {cancelable: true}); dispatchEvent(e); return e.defaultPrevented'
        self.assertTrue(p.d.execute_script(unload))

        p.click('Sign out')
        dialog = p.visible('dialog[open]')
        self.assertIn('the settings of eth0', dialog.text)
        p.click('Stay signed in', dialog)
        self.assertTrue(p.el('#app').is_displayed())
        self.assertEqual(p.by_label('Domain').get_attribute('value'), 'kept.lan')
        p.click('Revert')
        p.text_appears('.settings .status', 'Reverted')
        self.assertFalse(p.d.execute_script(unload))
        self.assertNotIn('unsaved', p.el('#tab-settings').get_attribute('class'))

    # Another interface's settings would replace unsaved ones: the page
    # asks, and staying keeps them.
    def test_another_interface_asks(self):
        with open(os.path.join(self.root, 'etc/orva/interfaces'), 'a') as f:
            f.write('eth1 0 10.214.0.1/24\n')
        p = self.page
        p.sign_in()
        p.wait(lambda d: len(p.all('.interface')) == 2)
        p.type(p.by_label('Domain'), 'kept.lan')
        eth1 = p.d.find_element(By.XPATH, '//button[contains(@class,"interface")][span[normalize-space()="eth1"]]')
        p.press(eth1)
        dialog = p.visible('dialog[open]')
        self.assertIn('Leave the unsaved settings of eth0?', dialog.text)
        p.click('Stay on eth0', dialog)
        self.assertEqual(p.el('#interface-title').text, 'DHCP on eth0')
        self.assertEqual(p.by_label('Domain').get_attribute('value'), 'kept.lan')
        p.press(eth1)
        p.click('Drop them and show eth1', p.visible('dialog[open]'))
        p.text_appears('#interface-title', 'DHCP on eth1')
        p.wait(lambda d: p.by_label('Domain').get_attribute('value') == '')

    # The session ends under unsaved work: signed in again, it is still there.
    def test_session_end_keeps_the_work(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        p.type(p.by_label('Client (MAC or client id)'), 'aa:bb:cc:dd:ee:05')
        p.type(p.by_label('Address'), '10.213.0.5')
        p.click('Add')
        time.sleep(4.5)
        p.click('Save list')
        p.visible('#sign-in')
        self.assertIn('your unsaved changes to the reservation list are kept', p.el('#sign-in-status').text)
        p.visible('#token').send_keys(self.server.token)
        p.click('Sign in')
        p.visible('#app')
        p.wait(lambda d: any(r.get_attribute('data-ip') == '10.213.0.5' for r in p.all('#reservation-table tbody tr')))
        self.assertEqual(p.el('#panel-reservations .pending').text, 'Unsaved changes')


class ReservationsTest(PageCase):
    def setUp(self):
        super().setUp()
        serve_subnet(self.server, '192.168.7.100', '192.168.7.150')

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

    # A reservation the server warns about is saved only on "Save anyway",
    # and the warning stays at its row; a MAC one byte short is refused at
    # the client, not taken for a client id.
    def test_warned_reservation_needs_save_anyway(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        self.add('aa:bb:cc:dd:ee', '192.168.7.20')
        self.assertEqual(p.el('#new-message').text, 'A MAC address has six bytes; this one has five.')
        self.assertEqual(p.d.switch_to.active_element.get_attribute('id'), 'new-client')
        self.add('aa:bb:cc:dd:ee:07', '10.9.9.9', 'far')
        p.click('Save list')
        dialog = p.visible('dialog[open]')
        self.assertIn('The reservation of 10.9.9.9, address: 10.9.9.9 lies outside every subnet', dialog.text)
        p.click('Save anyway', dialog)
        p.text_appears('#panel-reservations .status', 'Saved 1 reservation')
        self.assertIn('10.9.9.9', read(self.root, 'etc/dhcpd/dhcpdStatic.ori'))
        p.d.refresh()
        p.visible('#app')
        p.text_appears('#reservation-table tr[data-ip="10.9.9.9"]', 'Warning: 10.9.9.9 lies outside every subnet')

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
        self.assertEqual(exported, 'client,ip,hostname,comment,leasetime\r\naa:bb:cc:dd:ee:01,192.168.7.10,printer,,180\r\n')

        incoming = os.path.join(downloads, 'import.csv')
        with open(incoming, 'w', newline='') as f:
            f.write(exported + 'aa:bb:cc:dd:ee:02,192.168.7.11,nas,backups every night\r\n'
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
        # No interface serves IPv6 here: the server warns, the save asks.
        p.click('Save list')
        dialog = p.visible('dialog[open]')
        self.assertIn('The reservation of 2001:db8::10, address: 2001:db8::10 lies outside every IPv6 range', dialog.text)
        p.click('Save anyway', dialog)
        p.text_appears('#panel-reservations .status', 'Saved 3 reservations')
        v2 = self.server.call(f'{DHCP}.Reservation', 2, 'get')['data']['reservationList']
        self.assertEqual(sorted(r['ip'] for r in v2['ipv4']), ['192.168.7.10', '192.168.7.11'])
        self.assertEqual([r['ip'] for r in v2['ipv6']], ['2001:db8::10'])


class RevisionTest(PageCase):
    """Two administrators (two browser sessions) at one appliance."""

    def setUp(self):
        super().setUp()
        serve_subnet(self.server, '10.213.0.100', '10.213.0.150')
        self.other_driver = H.browser()
        self.other = H.Page(self.other_driver, self.server)

    def tearDown(self):
        self.other_driver.quit()
        super().tearDown()

    # A save over settings that someone saved meanwhile is refused; the
    # page says what they changed and puts our edit on theirs.
    def test_settings_changed_meanwhile(self):
        a, b = self.page, self.other
        a.sign_in()
        b.sign_in()
        a.type(a.by_label('Lease time'), '90')
        b.type(b.by_label('Domain'), 'b.lan')
        b.click('Save settings')
        b.text_appears('.settings .status', 'Saved.')
        a.click('Save settings')
        a.text_appears('#panel-settings .conflict', 'These settings were changed meanwhile')
        self.assertIn('Domain: empty → b.lan', a.el('#panel-settings .conflict').text)
        self.assertIn('Not saved', a.el('.settings .status').text)
        a.screenshot('page-settings-conflict.png', full=False)
        self.assertNotIn(',5400', read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf'))
        a.click('Put my changes on theirs')
        self.assertEqual(a.by_label('Domain').get_attribute('value'), 'b.lan')
        self.assertEqual(a.by_label('Lease time').get_attribute('value'), '90')
        a.click('Save settings')
        a.text_appears('.settings .status', 'Saved.')
        conf = read(self.root, 'etc/dhcpd/dhcpd-eth0-eth00.conf')
        self.assertIn('domain-name,b.lan', conf)
        self.assertIn(',5400', conf)

    # Unsaved rows here, a reservation saved elsewhere: the save is refused
    # with what was added, and our row goes onto the new list.
    def test_reservations_changed_meanwhile(self):
        a, b = self.page, self.other
        for page in (a, b):
            page.sign_in()
            page.tab('Reservations')
        for page, mac, ip in ((a, 'aa:bb:cc:dd:ee:20', '10.213.0.20'), (b, 'aa:bb:cc:dd:ee:21', '10.213.0.21')):
            page.type(page.by_label('Client (MAC or client id)'), mac)
            page.type(page.by_label('Address'), ip)
            page.click('Add')
        b.click('Save list')
        b.text_appears('#panel-reservations .status', 'Saved 1 reservation')
        a.click('Save list')
        a.text_appears('#panel-reservations .conflict', 'The reservations were changed meanwhile')
        self.assertIn('Added: aa:bb:cc:dd:ee:21 10.213.0.21', a.el('#panel-reservations .conflict').text)
        a.click('Put my changes on the new list')
        a.click('Save list')
        a.text_appears('#panel-reservations .status', 'Saved 2 reservations')
        v1 = self.server.call(f'{DHCP}.Reservation', 1, 'get')['data']['reservationList']
        self.assertEqual(sorted(r['ip'] for r in v1), ['10.213.0.20', '10.213.0.21'])


class CsvImportTest(PageCase):
    def setUp(self):
        super().setUp()
        serve_subnet(self.server, '192.168.7.100', '192.168.7.150')

    def import_file(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, 'w', newline='') as f:
            f.write(text)
        self.page.el('#csv-file').send_keys(path)
        self.page.visible('#import-report')
        self.page.text_appears('#panel-reservations .status', 'taken')
        return {r.find_elements(By.TAG_NAME, 'td')[0].text: r.text for r in self.page.all('#import-report tbody tr')}

    # A spreadsheet's semicolon CSV with a header row of its own names, MACs
    # with dashes in capitals, a blank line and a row given twice: the report
    # names the file's own line numbers, the MACs are kept with colons.
    def test_semicolons_header_dashes_blank_lines_duplicates(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        report = self.import_file('office.csv', 'MAC Address;IP Address;Host name\r\n'
                                  'AA-BB-CC-DD-EE-11;192.168.7.21;alpha\r\n'
                                  '\r\n'
                                  'aa:bb:cc:dd:ee:12;192.168.7.22;"beta"\r\n'
                                  'Aa-Bb-Cc-Dd-Ee-13;192.168.7.21;again\r\n'
                                  'aa:bb:cc:dd:ee:14;192.168.7.999;bad\r\n')
        self.assertEqual(sorted(report), ['2', '4', '5', '6'])
        self.assertIn('Taken', report['2'])
        self.assertIn('aa:bb:cc:dd:ee:11', report['2'])
        self.assertIn('Taken', report['4'])
        self.assertIn('192.168.7.21 is on line 2 of the file already', report['5'])
        self.assertIn('not an IP address', report['6'])
        self.assertIn('The first line named the columns', p.el('.report').text)
        p.click('Save list')
        p.text_appears('#panel-reservations .status', 'Saved 2 reservations')
        v1 = self.server.call(f'{DHCP}.Reservation', 1, 'get')['data']['reservationList']
        self.assertEqual(sorted((r['mac'], r['ip']) for r in v1),
                         [('aa:bb:cc:dd:ee:11', '192.168.7.21'), ('aa:bb:cc:dd:ee:12', '192.168.7.22')])
        self.assertEqual(p.d.switch_to.active_element.text, 'Save list')

        # Without a header, commas, a blank first line, a quoted field over
        # two lines: line numbers hold.
        report = self.import_file('plain.csv', '\naa:bb:cc:dd:ee:21,192.168.7.31,gamma\n'
                                  'aa:bb:cc:dd:ee:23,192.168.7.33,"two\nlines"\n'
                                  'aa:bb:cc:dd:ee:22,192.168.7.22\n')
        self.assertEqual(sorted(report), ['2', '3', '5'])
        self.assertIn('Taken', report['2'])
        self.assertIn('not a host name', report['3'])
        self.assertIn('reserved already', report['5'])


class PhoneTest(PageCase):
    def assert_fits(self, what):
        p = self.page
        width = p.d.execute_script('return document.documentElement.clientWidth')
        scroll = p.d.execute_script('return document.documentElement.scrollWidth')
        self.assertLessEqual(scroll, width, f'{what}: the page scrolls sideways ({scroll} px for {width} px)')
        for b in p.all('#main button'):
            if b.is_displayed():
                left, right = p.d.execute_script('const r = arguments[0].getBoundingClientRect(); return [r.left, r.right]', b)
                self.assertTrue(left >= 0 and right <= width, f'{what}: "{b.text}" lies off-screen ({left}-{right})')

    # At 360 px no panel scrolls sideways and every row's actions are on
    # screen, the import report included.
    def test_no_sideways_scroll_at_360_px(self):
        serve_subnet(self.server, '192.168.7.100', '192.168.7.150')
        write_leases(self.root, [('02:13:00:00:00:10', '192.168.7.120', 'a-rather-long-host-name-of-a-laptop', 3600)])
        self.server.call(f'{DHCP}.Reservation', 1, 'set', {'reservationData': [
            {'mac': 'aa:bb:cc:dd:ee:01', 'ip': '192.168.7.10', 'hostname': 'printer-on-the-second-floor'}]})
        p = self.page
        p.d.set_window_size(360, 780)
        p.sign_in()
        self.assert_fits('Settings')
        # An added DHCP option's row fits without scrolling its table.
        p.click('Add option')
        wrap = p.el('.options-table').find_element(By.XPATH, '..')
        self.assertLessEqual(*p.d.execute_script('return [arguments[0].scrollWidth, arguments[0].clientWidth]', wrap))
        p.click('Remove', wrap)
        p.tab('Reservations')
        path = os.path.join(self.root, 'wide.csv')
        with open(path, 'w') as f:
            f.write('aa:bb:cc:dd:ee:02,192.168.7.11,a-very-long-host-name-that-goes-on-and-on\n'
                    '00:01:00:01:2c:1f:6e:aa:bb:cc:dd:ee:ff,2001:db8:1234:5678::abcd,v6\n'
                    'zz,1.2.3.4.5.6.7.8.9.10.11.12,bad\n')
        p.el('#csv-file').send_keys(path)
        p.visible('#import-report')
        self.assert_fits('Reservations with an import report')
        p.screenshot('page-phone-reservations.png')
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 1)
        self.assert_fits('Clients')
        p.tab('Pool health')
        p.visible('.pool')
        self.assert_fits('Pool health')


class ClientsTest(PageCase):
    # Leases show with their time left in words; a host name that holds
    # markup stays text; search, sort and paging work on the table.
    def test_client_table(self):
        write_leases(self.root, [
            ('02:13:00:00:00:10', '10.213.0.120', 'laptop', 7830),
            ('02:13:00:00:00:11', '10.213.0.9', '<img/src=x/onerror=alert(1)>', 3000),
            ('02:13:00:00:00:12', '10.213.0.100', 'phone', 200),
        ])
        serve_subnet(self.server)
        p = self.page
        p.sign_in()
        p.tab('Clients')
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 3)
        rows = [r.text for r in p.all('#client-table tbody tr')]
        self.assertIn('10.213.0.9', rows[0])          # numeric address order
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
        write_leases(self.root, [('02:13:00:00:00:13', '10.213.0.60', 'phone-2', 600)])
        p.wait(lambda d: len(p.all('#client-table tbody tr')) == 2)
        self.assertIn('phone-2', p.all('#client-table tbody tr')[1].text)

        p.tab('Pool health')
        p.visible('.pool')
        self.assertIn('10.213.0.0/24', p.el('.pool').text)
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
        p.text_appears('.ipv6 .status', 'the IPv6 settings were changed elsewhere')
        self.assertIn(',ra-only,', read(self.root, 'etc/dhcpd/ipv6-eth0.conf'))
        p.click('Revert IPv6', section)
        p.wait(lambda d: d.execute_script("return document.getElementById('ipv6-mode-ra-only')?.checked === true"))

    # A field's message shows once the field is left (or a save is tried),
    # not while it is typed; unsaved IPv6 edits mark the tab, survive a tab
    # switch and a reload of the server settings, and make the page ask
    # before a reload or a sign-out.
    def test_ipv6_messages_and_unsaved_edits(self):
        p = self.page
        p.sign_in()
        section = self.section()
        p.press(p.by_label('stateful', section))
        first = p.by_label('First address', section)
        last = p.by_label('Last address', section)
        message = lambda field: field.find_element(By.XPATH, '../p[contains(@class,"field-message")]').text  # noqa: E731
        shown = lambda: [m.get_attribute('textContent') for m in section.find_elements(By.CSS_SELECTOR, '.field .field-message')  # noqa: E731
                         if m.get_attribute('textContent')]
        # The stateful mode chosen: its empty range is not yet an error,
        # nor is an address while it is typed.
        time.sleep(2)
        self.assertEqual(shown(), [])
        p.type(first, '::zz')
        time.sleep(1)
        self.assertEqual(shown(), [])
        # Left, the first address is checked.
        p.press(last)
        p.wait(lambda d: 'not an IPv6 address' in message(first))
        self.assertEqual(message(last), '')
        p.type(first, '::100')
        p.type(p.by_label('Last address', section), '::1ff')
        p.type(p.by_label('IPv6 DNS servers', section), '2001:db8::53')
        self.assertIn('unsaved', p.el('#tab-settings').get_attribute('class'))
        p.tab('Reservations')
        p.tab('Settings')
        section = self.section()
        self.assertEqual(p.by_label('IPv6 DNS servers', section).get_attribute('value'), '2001:db8::53')

        # The server settings reloaded (their Revert, as after their save):
        # the IPv6 edits are still there, unsaved.
        p.type(p.by_label('Domain'), 'dropped.lan')
        p.click('Revert')
        p.text_appears('.settings .status', 'Reverted')
        self.assertEqual(p.by_label('Domain').get_attribute('value'), '')
        section = self.section()
        self.assertEqual(p.by_label('IPv6 DNS servers', section).get_attribute('value'), '2001:db8::53')
        self.assertIn('unsaved', p.el('#tab-settings').get_attribute('class'))
        self.assertTrue(p.unload_is_held())
        self.assertIn('Your changes to the IPv6 settings of eth0 are not saved', p.sign_out_warning())

        p.click('Save IPv6 settings', section)
        p.text_appears('.ipv6 .status', 'Saved.')
        self.assertIn('option6:dns-server,[2001:db8::53]', read(self.root, 'etc/dhcpd/ipv6-eth0.conf'))
        self.assertFalse(p.unload_is_held())
        p.wait(lambda d: 'unsaved' not in p.el('#tab-settings').get_attribute('class'))
        section = self.section()
        p.type(p.by_label('IPv6 DNS servers', section), '2001:db8::54')
        p.click('Revert IPv6', section)
        p.wait(lambda d: 'unsaved' not in p.el('#tab-settings').get_attribute('class'))
        self.assertFalse(p.unload_is_held())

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


class ChangeHistoryTest(PageCase):
    def dialog(self):
        return self.page.visible('dialog[open]')

    def rows(self):
        return self.page.all('#history-table tbody tr[data-change]')

    # A change made by a script shows with who made it and its diff; Revert
    # asks, then undoes it and shows as a change of its own; Restore checks
    # the file first, shows a bad one's problems, and restores a good one
    # after asking.
    def test_history_revert_and_restore(self):
        wpad = {'ifname': 'eth0', 'enable': True, 'url': 'http://10.213.0.1/wpad.dat'}
        self.assertTrue(self.server.call(DHCP + '.WPAD', 1, 'set', wpad)['success'])
        saved = self.server.call(DHCP + '.Backup', 1, 'get')['data']
        p = self.page
        p.sign_in()
        p.tab('History')
        p.wait(lambda d: len(self.rows()) == 1)
        row = self.rows()[0]
        self.assertIn('Web proxy saved\nWPAD set', row.text)
        self.assertIn('wpad-eth0.conf created', row.text)
        p.click('Details', row)
        p.text_appears('#history-table .history-words', 'wpad-eth0.conf created')
        self.assertIn('wpad.dat', p.el('#history-table pre.diff .added').text)
        p.screenshot('page-history.png')

        p.click('Revert', row)
        p.click('Revert', self.dialog())
        p.text_appears('#panel-history .status', 'Change 1 reverted.')
        p.wait(lambda d: len(self.rows()) == 2)
        self.assertIn('A change reverted\nHistory revert', self.rows()[0].text)
        self.assertFalse(os.path.exists(os.path.join(self.root, 'etc/dhcpd/wpad-eth0.conf')))

        bad = dict(saved, files=dict(saved['files'], **{'wpad-eth9.conf': ''}))
        path = os.path.join(self.root, 'bad-backup.json')
        with open(path, 'w') as f:
            json.dump(bad, f)
        p.el('#restore-file').send_keys(path)
        dialog = self.dialog()
        self.assertIn('bad-backup.json cannot be restored', dialog.text)
        self.assertIn('wpad-eth9.conf is for the interface eth9, which this appliance does not have', dialog.text)
        p.click('Close', dialog)
        self.assertFalse(os.path.exists(os.path.join(self.root, 'etc/dhcpd/wpad-eth0.conf')))

        path = os.path.join(self.root, 'backup.json')
        with open(path, 'w') as f:
            json.dump(saved, f)
        p.el('#restore-file').send_keys(path)
        p.click('Restore', self.dialog())
        p.text_appears('#panel-history .status', 'backup.json restored.')
        self.assertEqual(read(self.root, 'etc/dhcpd/wpad-eth0.conf'), saved['files']['wpad-eth0.conf'])
        p.wait(lambda d: 'Backup restore' in self.rows()[0].text)
        p.click('Backup')
        p.text_appears('#panel-history .status', 'Backup of')


if __name__ == '__main__':
    unittest.main(verbosity=2)
