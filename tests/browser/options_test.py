"""The DHCP options on the page, against a real `webapi serve` on a
file-only root (whose network script has dnsmasq test every set): the
common options in fields of their own, others in the table chosen by name
or number, the dry run's words at the field before anything is saved, and
the options back after a reload."""
import os
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'
CONF = 'etc/dhcpd/options-eth0.conf'


class OptionsTest(H.SettingsPageTest):
    def section(self):
        return self.page.wait(lambda d: d.find_element(By.XPATH, '//section[h2="DHCP options"][.//table]'))

    def rows(self, section):
        return section.find_elements(By.CSS_SELECTOR, 'tbody tr')

    # An administrator sets NTP servers in their own field, adds an MTU for
    # the subnet and a custom option by number, sees a wrong address and an
    # option that another setting owns refused at their field before the
    # save, saves, and finds it all again after a reload; removing the row
    # removes its line.
    def test_options_table(self):
        p = self.page
        p.sign_in()
        section = self.section()
        ntp = p.by_label('NTP servers (42)', section)
        p.type(ntp, '10.213.0.1, 10.213.0.300')
        ntp.send_keys(Keys.TAB)
        p.text_appears('.dhcp-options .has-error .field-message', 'Not an IPv4 address')

        p.type(ntp, '10.213.0.1, 10.213.0.2')
        # No table header stands over no options.
        table = section.find_element(By.CSS_SELECTOR, 'table')
        self.assertFalse(table.is_displayed())
        p.click('Add option', section)
        self.assertTrue(table.is_displayed())
        row = self.rows(section)[-1]
        Select(row.find_element(By.CSS_SELECTOR, 'select[aria-label="Option"]')).select_by_visible_text('mtu (26)')
        row = self.rows(section)[-1]
        Select(row.find_element(By.CSS_SELECTOR, 'select[aria-label="Sent to"]')).select_by_index(1)
        p.type(row.find_element(By.CSS_SELECTOR, 'input[aria-label="Value"]'), '1400')
        p.click('Add option', section)
        other = self.rows(section)[-1]
        Select(other.find_element(By.CSS_SELECTOR, 'select[aria-label="Option"]')).select_by_visible_text(
            'Other, by number')
        p.type(other.find_element(By.CSS_SELECTOR, 'input[aria-label="Option number"]'), '3')
        p.type(other.find_element(By.CSS_SELECTOR, 'input[aria-label="Value"]'), '0a:0b')
        p.click('Save options', section)
        p.text_appears('.dhcp-options tr.has-error .field-message',
                       "Router (3) is set by each subnet's gateway; change it there")
        p.text_appears('.dhcp-options .status', 'Nothing was saved')
        self.assertEqual(H.read_file(self.root, CONF), '')

        p.type(other.find_element(By.CSS_SELECTOR, 'input[aria-label="Option number"]'), '224')
        p.click('Save options', section)
        p.text_appears('.dhcp-options .status', 'Saved.')
        self.assertEqual(H.read_file(self.root, CONF), 'dhcp-option=tag:eth0,42,10.213.0.1,10.213.0.2\n'
                                                'dhcp-option=tag:eth0,tag:eth00,26,1400\n'
                                                'dhcp-option=tag:eth0,224,0a:0b\n')

        p.open('/')
        section = self.section()
        self.assertEqual(p.by_label('NTP servers (42)', section).get_attribute('value'), '10.213.0.1, 10.213.0.2')
        rows = self.rows(section)
        self.assertEqual(len(rows), 2)
        self.assertEqual(Select(rows[0].find_element(By.CSS_SELECTOR, 'select[aria-label="Option"]'))
                         .first_selected_option.text, 'mtu (26)')
        self.assertEqual(rows[0].find_element(By.CSS_SELECTOR, 'input[aria-label="Value"]').get_attribute('value'),
                         '1400')
        p.screenshot('page-options.png')
        p.press(rows[1].find_element(By.XPATH, './/button[normalize-space()="Remove"]'))
        p.click('Save options', section)
        p.text_appears('.dhcp-options .status', 'Saved.')
        self.assertNotIn(',224,', H.read_file(self.root, CONF))


    # With a gap in the subnets' numbers (the second one's files gone) and
    # the network-boot subnet beside them, "Sent to" names each subnet by
    # its range, and an option sent to the one behind the gap lands there.
    def test_sent_to_behind_a_gap(self):
        subnet = {'activated': True, 'pxe': False, 'netmask': '255.255.255.0', 'gateway': '10.213.0.1'}
        reply = self.server.call(DHCP, 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'pdns': '10.213.0.1', 'leasetime': 90, 'subnetData': [
                dict(subnet, startip='10.213.0.100', endip='10.213.0.119'),
                dict(subnet, startip='10.213.0.120', endip='10.213.0.139'),
                dict(subnet, startip='10.213.0.140', endip='10.213.0.159')]})
        self.assertTrue(reply['success'], reply)
        reply = self.server.call(f'{DHCP}.PXE', 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'startip': '10.213.0.200', 'endip': '10.213.0.209',
            'netmask': '255.255.255.0', 'gateway': '10.213.0.1', 'dns': '10.213.0.1', 'bootloader': 'pxelinux.0'})
        self.assertTrue(reply['success'], reply)
        for ext in ('conf', 'info'):
            os.remove(os.path.join(self.root, f'etc/dhcpd/dhcpd-eth0-eth01.{ext}'))
        reply = self.server.call(f'{DHCP}.Option', 1, 'set', {
            'ifname': 'eth0', 'options': [{'option': 'mtu', 'value': 1400, 'subnet': 2}]})
        self.assertTrue(reply['success'], reply)
        p = self.page
        p.sign_in()
        section = self.section()
        sent_to = Select(self.rows(section)[0].find_element(By.CSS_SELECTOR, 'select[aria-label="Sent to"]'))
        self.assertEqual(sent_to.first_selected_option.text, 'Subnet 10.213.0.140–10.213.0.159')
        self.assertEqual([o.text for o in sent_to.options], [
            'Whole interface', 'Subnet 10.213.0.100–10.213.0.119', 'Subnet 10.213.0.140–10.213.0.159'])
        p.click('Add option', section)
        row = self.rows(section)[-1]
        Select(row.find_element(By.CSS_SELECTOR, 'select[aria-label="Option"]')).select_by_visible_text('mtu (26)')
        row = self.rows(section)[-1]
        Select(row.find_element(By.CSS_SELECTOR, 'select[aria-label="Sent to"]')).select_by_visible_text(
            'Subnet 10.213.0.100–10.213.0.119')
        p.type(row.find_element(By.CSS_SELECTOR, 'input[aria-label="Value"]'), '1300')
        p.click('Save options', section)
        p.text_appears('.dhcp-options .status', 'Saved.')
        self.assertEqual(H.read_file(self.root, CONF), 'dhcp-option=tag:eth0,tag:eth02,26,1400\n'
                                                'dhcp-option=tag:eth0,tag:eth00,26,1300\n')

    # Options typed and not saved mark the Settings tab and make the page
    # ask before a sign-out; Revert options drops them.
    def test_unsaved_options(self):
        p = self.page
        p.sign_in()
        section = self.section()
        p.type(p.by_label('NTP servers (42)', section), '10.213.0.1')
        self.assertIn('unsaved', p.el('#tab-settings').get_attribute('class'))
        self.assertTrue(p.unload_is_held())
        self.assertIn('Your changes to the DHCP options of eth0 are not saved', p.sign_out_warning())
        p.click('Revert options', section)
        p.wait(lambda d: 'unsaved' not in p.el('#tab-settings').get_attribute('class'))
        self.assertFalse(p.unload_is_held())

    # Options saved elsewhere after the page loaded them: the page says so,
    # not that the server refused the options, and theirs stay.
    def test_saved_elsewhere(self):
        p = self.page
        p.sign_in()
        section = self.section()
        reply = self.server.call(f'{DHCP}.Option', 1, 'set', {
            'ifname': 'eth0', 'options': [{'option': 'mtu', 'value': 1400}]})
        self.assertTrue(reply['success'], reply)
        p.type(p.by_label('NTP servers (42)', section), '10.213.0.1')
        p.click('Save options', section)
        p.text_appears('.dhcp-options .status', 'were changed elsewhere')
        self.assertNotIn('refused', p.el('.dhcp-options .status').text)
        self.assertEqual(H.read_file(self.root, 'etc/dhcpd/options-eth0.conf'), 'dhcp-option=tag:eth0,26,1400\n')


if __name__ == '__main__':
    unittest.main()
