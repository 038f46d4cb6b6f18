"""Network boot by architecture on the page, against a real `webapi serve`
on a file-only root (whose network script has dnsmasq test every set): the
boot server and a file per architecture in the settings, the dry run's
words at the field before anything is saved, the PXE subnet's precedence
at the switch, and the files back after a reload."""
import os
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as H  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'
CONF = 'etc/dhcpd/netboot-eth0.conf'
TITLE = 'Network boot by architecture'


class NetbootTest(H.SettingsPageTest):
    def section(self):
        return self.page.wait(lambda d: d.find_element(By.XPATH, f'//section[h2="{TITLE}"][.//input]'))

    def message_of(self, field):
        return self.driver.find_element(By.ID, f'{field.get_attribute("id")}-msg').text

    # An administrator reads that a TFTP or HTTP server must serve the files,
    # types a boot server and a UEFI file name that the server refuses and is
    # told so at each field on leaving it, corrects them, switches it on and
    # saves; after a reload the files are there again.
    def test_boot_files(self):
        p = self.page
        p.sign_in()
        section = self.section()
        self.assertIn('a TFTP server at the boot server address must serve the boot files', section.text)
        server = p.by_label('Boot server', section)
        p.type(server, '10.213.0.300')
        server.send_keys(Keys.TAB)
        p.wait(lambda d: 'Not an IPv4 address' in self.message_of(server))
        uefi = p.by_label('UEFI x86-64 boot file', section)
        p.type(uefi, 'efi\\grubx64.efi')
        uefi.send_keys(Keys.TAB)
        p.wait(lambda d: 'backslash' in self.message_of(uefi))
        p.click('Save network boot', section)
        p.text_appears('.netboot .status', 'Nothing was saved')
        self.assertEqual(H.read_file(self.root, CONF), '')

        p.type(server, '10.213.0.5')
        p.type(uefi, 'efi/grubx64.efi')
        p.type(p.by_label('BIOS boot file', section), 'pxelinux.0')
        p.type(p.by_label('iPXE script URL', section), 'http://10.213.0.5/boot.ipxe')
        p.press(p.by_label(TITLE, section))
        p.click('Save network boot', section)
        p.text_appears('.netboot .status', 'Saved.')
        self.assertIn('dhcp-boot=tag:eth0,tag:!pxe,tag:!nb-ipxe,tag:nb-efi64,efi/grubx64.efi,,10.213.0.5\n',
                      H.read_file(self.root, CONF))
        self.assertEqual(H.read_file(self.root, 'etc/dhcpd/netboot-eth0.info'), 'enable="yes"\n')

        p.open('/')
        section = self.section()
        self.assertEqual(p.by_label('UEFI x86-64 boot file', section).get_attribute('value'), 'efi/grubx64.efi')
        self.assertEqual(p.by_label('Boot server', section).get_attribute('value'), '10.213.0.5')
        self.assertTrue(p.by_label(TITLE, section).is_selected())
        p.screenshot('page-netboot.png')

    # While the PXE subnet is on, switching network boot by architecture on
    # warns at the switch that the PXE subnet comes first; the save still
    # goes through.
    def test_pxe_subnet_first(self):
        reply = self.server.call(f'{DHCP}.PXE', 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'startip': '10.213.0.200', 'endip': '10.213.0.209',
            'netmask': '255.255.255.0', 'gateway': '10.213.0.1', 'dns': '10.213.0.1', 'bootloader': 'pxelinux.0'})
        self.assertTrue(reply['success'], reply)
        p = self.page
        p.sign_in()
        section = self.section()
        p.type(p.by_label('UEFI x86-64 boot file', section), 'ipxe.efi')
        switch = p.by_label(TITLE, section)
        p.press(switch)
        p.wait(lambda d: 'Warning: The PXE subnet of eth0 is on and comes first' in self.message_of(switch))
        p.click('Save network boot', section)
        p.text_appears('.netboot .status', 'Saved.')
        self.assertIn('tag:nb-efi64,ipxe.efi\n', H.read_file(self.root, CONF))

    # A save from elsewhere after the page loaded the files: the save is
    # refused as stale, and the page says so, not that the files were wrong.
    def test_saved_elsewhere(self):
        p = self.page
        p.sign_in()
        section = self.section()
        reply = self.server.call(f'{DHCP}.NetworkBoot', 1, 'set', {'ifname': 'eth0', 'biosFile': 'theirs.0'})
        self.assertTrue(reply['success'], reply)
        p.type(p.by_label('BIOS boot file', section), 'mine.0')
        p.click('Save network boot', section)
        p.text_appears('.netboot .status', 'were changed elsewhere')
        self.assertNotIn('refused', p.el('.netboot .status').text)
        self.assertIn('theirs.0', H.read_file(self.root, CONF))

    # Files typed and not saved mark the Settings tab; Revert drops them.
    def test_unsaved_files(self):
        p = self.page
        p.sign_in()
        section = self.section()
        p.type(p.by_label('BIOS boot file', section), 'pxelinux.0')
        self.assertIn('unsaved', p.el('#tab-settings').get_attribute('class'))
        self.assertIn('Your changes to the network boot files of eth0 are not saved', p.sign_out_warning())
        p.click('Revert network boot', section)
        p.wait(lambda d: 'unsaved' not in p.el('#tab-settings').get_attribute('class'))


if __name__ == '__main__':
    unittest.main()
