"""Reservations with a note and a lease time on the page, against a real
`webapi serve` on a file-only root: the lease time a new entry gets from its
interface said in words, the dry run's words at the field, the note and the
lease time through edit, save, reload, CSV and the Reserve dialog."""
import os
import sys
import tempfile
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import DHCP, PageCase, read, write_leases  # noqa: E402

NOTES = 'etc/dhcpd/dhcpdStatic.notes'
HOSTS = 'etc/dhcpd/dhcpdStatic.ori'


class ReservationCase(PageCase):
    def setUp(self):
        super().setUp()
        # eth0 hands out leases of 10 hours.
        reply = self.server.call(DHCP, 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'leasetime': 600, 'pdns': '192.168.7.1',
            'subnetData': [{'activated': True, 'startip': '192.168.7.100', 'endip': '192.168.7.150',
                            'netmask': '255.255.255.0', 'gateway': '192.168.7.1'}]})
        self.assertTrue(reply['success'], reply)

    def row(self, ip):
        return self.page.el(f'#reservation-table tr[data-ip="{ip}"]')

    def cell(self, ip, label):
        """The cell's text; the row may be redrawn meanwhile (a dry run
        comes back)."""
        def text(d):
            try:
                return self.row(ip).find_element(By.CSS_SELECTOR, f'td[data-label="{label}"]').text
            except StaleElementReferenceException:
                return False
        return self.page.wait(text)

    def fill_new(self, client, ip, hostname='', note='', minutes=''):
        p = self.page
        for label, value in (('Client (MAC or client id)', client), ('Address', ip), ('Host name', hostname),
                             ('Note', note), ('Lease time', minutes)):
            p.type(p.by_label(label), value)

    def v3(self):
        return self.server.call(f'{DHCP}.Reservation', 3, 'get')['data']['reservationList']['ipv4']


class ReservationNotesTest(ReservationCase):
    # A new entry without a lease time shows, before and after the save, the
    # interface's lease time in words, and is stored with it; an entry with
    # its own keeps that. A value the server refuses is said at its field
    # as soon as it is left, before Add; an edit of the note and the lease
    # time is unsaved work until saved, and comes back after a reload.
    def test_note_and_lease_time(self):
        p = self.page
        p.sign_in()
        p.tab('Reservations')
        p.type(p.by_label('Address'), '192.168.7.10')
        p.wait(lambda d: p.el('#new-leasetime-hint').text == "Empty: 10 hours (the interface's)")
        self.assertEqual(p.by_label('Lease time').get_attribute('placeholder'), '600')

        # The page takes "600" for a host name; dnsmasq would read it as a
        # lease time: the dry run says so at the field once it is left.
        self.fill_new('aa:bb:cc:dd:ee:01', '192.168.7.10', '600')
        p.by_label('Host name').send_keys(Keys.TAB)
        p.text_appears('#new-message', 'is no host name that dnsmasq takes')
        # Only the field the message is about is marked.
        self.assertEqual(p.by_label('Host name').get_attribute('aria-invalid'), 'true')
        self.assertIsNone(p.by_label('Address').get_attribute('aria-invalid'))
        self.assertNotEqual(p.by_label('Address').value_of_css_property('background-color'),
                            p.by_label('Host name').value_of_css_property('background-color'))
        self.fill_new('aa:bb:cc:dd:ee:01', '192.168.7.10', 'printer', 'printer, 2nd floor')
        p.by_label('Note').send_keys(Keys.TAB)
        p.wait(lambda d: p.el('#new-message').text == '')
        # Typed and not yet added: a reload would lose it, so the page asks first.
        self.assertTrue(p.unload_is_held())
        p.click('Add')
        self.assertEqual(self.cell('192.168.7.10', 'Lease time'), "10 hours (the interface's)")
        self.assertEqual(self.cell('192.168.7.10', 'Note'), 'printer, 2nd floor')

        self.fill_new('aa:bb:cc:dd:ee:02', '192.168.7.11', 'nas', 'backups', '1')
        p.click('Add')
        p.text_appears('#new-message', 'whole number of minutes from 2 to 35791394')
        self.assertEqual(p.d.switch_to.active_element.get_attribute('id'), 'new-leasetime')
        p.type(p.by_label('Lease time'), '45')
        self.assertEqual(p.el('#new-leasetime-hint').text, '45 min')
        p.click('Add')
        self.assertEqual(self.cell('192.168.7.11', 'Lease time'), '45 min')
        p.click('Save list')
        p.text_appears('#panel-reservations .status', 'Saved 2 reservations')
        self.assertEqual(read(self.root, HOSTS), 'dhcp-host=aa:bb:cc:dd:ee:01,printer,192.168.7.10,36000\n'
                                                 'dhcp-host=aa:bb:cc:dd:ee:02,nas,192.168.7.11,2700\n')
        self.assertEqual(read(self.root, NOTES), 'aa:bb:cc:dd:ee:01\t192.168.7.10\tprinter, 2nd floor\n'
                                                 'aa:bb:cc:dd:ee:02\t192.168.7.11\tbackups\n')
        # Stored, the interface's lease time is the entry's own.
        self.assertEqual(self.cell('192.168.7.10', 'Lease time'), '10 hours')

        p.click('Edit', self.row('192.168.7.10'))
        editing = p.el('tr.editing')
        p.type(editing.find_element(By.CSS_SELECTOR, 'input[aria-label="Note"]'), 'printer, 3rd floor')
        minutes = editing.find_element(By.CSS_SELECTOR, 'input[aria-label="Lease time (minutes)"]')
        p.type(minutes, '2880')
        minutes.send_keys(Keys.ENTER)
        self.assertEqual(self.cell('192.168.7.10', 'Lease time'), '2 days')
        self.assertEqual(p.el('#panel-reservations .pending').text, 'Unsaved changes')
        self.assertTrue(p.unload_is_held())
        p.click('Save list')
        p.text_appears('#panel-reservations .status', 'Saved 2 reservations')
        self.assertFalse(p.unload_is_held())
        p.d.refresh()
        p.visible('#app')
        p.tab('Reservations')
        self.assertEqual(self.cell('192.168.7.10', 'Note'), 'printer, 3rd floor')
        self.assertEqual(self.cell('192.168.7.10', 'Lease time'), '2 days')
        self.assertEqual([(r['ip'], r['comment'], r['leasetime']) for r in self.v3()],
                         [('192.168.7.10', 'printer, 3rd floor', 2880), ('192.168.7.11', 'backups', 45)])

    # Export carries the note and the lease time; an old three-column file
    # and a spreadsheet's file with its own names for the new columns both
    # import, a bad lease time refused at its line.
    def test_csv_with_notes_and_lease_times(self):
        self.server.call(f'{DHCP}.Reservation', 3, 'set', {'reservationData': [
            {'mac': 'aa:bb:cc:dd:ee:01', 'ip': '192.168.7.10', 'hostname': 'printer', 'comment': 'toner, "black"',
             'leasetime': 90}]})
        p = self.page
        downloads = tempfile.mkdtemp(prefix='orva-csv-')
        p.downloads_to(downloads)
        p.sign_in()
        p.tab('Reservations')
        self.row('192.168.7.10')
        p.click('Export CSV')
        path = os.path.join(downloads, 'reservations.csv')
        p.wait(lambda d: os.path.exists(path) and os.path.getsize(path) > 0)
        with open(path, newline='') as f:
            self.assertEqual(f.read(), 'client,ip,hostname,comment,leasetime\r\n'
                                       'aa:bb:cc:dd:ee:01,192.168.7.10,printer,"toner, ""black""",90\r\n')

        def import_file(name, text):
            incoming = os.path.join(downloads, name)
            with open(incoming, 'w', newline='') as f:
                f.write(text)
            p.el('#csv-file').send_keys(incoming)
            p.text_appears('#panel-reservations .report h3', f'Import of {name}')
            return {r.find_elements(By.TAG_NAME, 'td')[0].text: r.text for r in p.all('#import-report tbody tr')}

        report = import_file('old.csv', 'aa:bb:cc:dd:ee:02,192.168.7.11,nas\r\n')
        self.assertIn('Taken', report['1'])
        report = import_file('office.csv', 'MAC;IP;Name;Notes;Lease time\r\n'
                                           'aa:bb:cc:dd:ee:03;192.168.7.12;tv;living room;120\r\n'
                                           'aa:bb:cc:dd:ee:04;192.168.7.13;phone;;a week\r\n'
                                           'aa:bb:cc:dd:ee:05;192.168.7.14;;;\r\n')
        self.assertIn('Taken', report['2'])
        self.assertIn('living room', report['2'])
        self.assertIn('whole number of minutes', report['3'])
        self.assertIn('Taken', report['4'])
        self.assertEqual(self.cell('192.168.7.12', 'Lease time'), '2 hours')
        self.assertEqual(self.cell('192.168.7.14', 'Lease time'), "10 hours (the interface's)")
        p.click('Save list')
        p.text_appears('#panel-reservations .status', 'Saved 4 reservations')
        self.assertEqual([(r['ip'], r['comment'], r['leasetime']) for r in self.v3()], [
            ('192.168.7.10', 'toner, "black"', 90), ('192.168.7.11', '', 600),
            ('192.168.7.12', 'living room', 120), ('192.168.7.14', '', 600)])

    # Reserve… on the client list takes a note, checked by the dry run at
    # its field, and the new reservation keeps the interface's lease time.
    def test_reserve_dialog_note(self):
        write_leases(self.root, [('02:13:00:00:00:10', '192.168.7.120', 'laptop', 3600)])
        p = self.page
        p.sign_in()
        p.tab('Clients')
        row = p.wait(lambda d: next((r for r in p.all('#client-table tbody tr') if 'laptop' in r.text), False))
        p.press(row.find_element(By.XPATH, './/button[normalize-space()="Reserve…"]'))
        dialog = p.visible('dialog[open]')
        note = p.by_label('Note', dialog)
        p.d.execute_script('arguments[0].removeAttribute("maxlength")', note)
        p.type(note, 'x' * 300)
        note.send_keys(Keys.TAB)
        p.text_appears('dialog[open] .field-message', 'Not a text of at most 255 characters on one line')
        p.click('Reserve', dialog)
        p.text_appears('dialog[open] [role="alert"]', 'Not reserved: the note cannot be taken as it is.')
        p.type(note, 'desk 4')
        note.send_keys(Keys.TAB)
        p.click('Reserve', dialog)
        p.wait(lambda d: not p.all('dialog[open]'))
        p.text_appears('#panel-clients .status', 'is now reserved for laptop')
        entries = self.v3()
        self.assertEqual(len(entries), 1)
        self.assertEqual((entries[0]['mac'], entries[0]['comment'], entries[0]['leasetime']),
                         ('02:13:00:00:00:10', 'desk 4', 600))


class ReservationsPhoneTest(ReservationCase):
    # At 360 px the panel with a long note, the add form's new fields and a
    # row being edited do not scroll sideways.
    def test_fits_at_360_px(self):
        self.server.call(f'{DHCP}.Reservation', 3, 'set', {'reservationData': [
            {'mac': 'aa:bb:cc:dd:ee:01', 'ip': '192.168.7.10', 'hostname': 'printer-on-the-second-floor',
             'comment': 'the colour laser beside the kitchen, serviced every spring by the vendor', 'leasetime': 90}]})
        p = self.page
        p.d.set_window_size(360, 780)
        p.sign_in()
        p.tab('Reservations')
        self.row('192.168.7.10')
        p.click('Edit', self.row('192.168.7.10'))
        p.el('tr.editing')
        width = p.d.execute_script('return document.documentElement.clientWidth')
        scroll = p.d.execute_script('return document.documentElement.scrollWidth')
        self.assertLessEqual(scroll, width, f'the page scrolls sideways ({scroll} px for {width} px)')


if __name__ == '__main__':
    unittest.main(verbosity=2)
