"""What the browser tests share: a file-only appliance root, a real
`webapi serve` on it, and Debian's Chromium driven through chromedriver."""
import json
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get('ORVA_BUILD_DIR', os.path.join(REPO, 'build'))
SIM = os.path.join(REPO, 'standin', 'scripts', 'orva-sim')
DOCS = os.path.join(REPO, 'docs')
WAIT = 10


def chromium_paths():
    browser = shutil.which('chromium') or '/usr/bin/chromium'
    driver = shutil.which('chromedriver') or '/usr/bin/chromedriver'
    return browser, driver


class Server:
    """webapi serve on a root of its own; stop() ends it."""

    def __init__(self, root, *extra, prefix=()):
        self.root = root
        env = dict(os.environ, ORVA_ROOT=root)
        self.log = open(os.path.join(root, 'var', 'log', 'webapi.log'), 'ab')
        self.proc = subprocess.Popen(
            [*prefix, os.path.join(BUILD, 'webapi'), 'serve', '--port', '0', *extra],
            env=env, stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.match(r'listening on (\S+):(\d+)', line)
        if not m:
            self.stop()
            raise RuntimeError(f'webapi serve did not start: {line!r}')
        self.host, self.port = m.group(1), int(m.group(2))
        self.scheme = 'https' if '(https)' in line else 'http'
        self.url = f'{self.scheme}://{self.host}:{self.port}'
        with open(os.path.join(root, 'etc', 'orva', 'webapi.token')) as f:
            self.token = f.read().strip()
        # HTTPS requests trust the server's own certificate, and only it.
        self.ssl_context = None
        if self.scheme == 'https':
            self.ssl_context = ssl.create_default_context(cafile=os.path.join(root, 'etc/orva/webapi-tls.crt'))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.log.close()

    def http(self, method, path, body=None, headers=None):
        """(status, headers, parsed JSON or text) of one plain request."""
        data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
        req = urllib.request.Request(self.url + path, data=data, method=method, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=10, context=self.ssl_context) as r:
                status, hdrs, text = r.status, r.headers, r.read().decode()
        except urllib.error.HTTPError as e:
            status, hdrs, text = e.code, e.headers, e.read().decode()
        try:
            return status, hdrs, json.loads(text)
        except ValueError:
            return status, hdrs, text

    def call(self, api, version, method, params=None):
        """A call with the bearer token, as a script makes it: the reply."""
        _, _, reply = self.http('POST', '/webapi', {'api': api, 'version': version, 'method': method,
                                                    'params': params or {}},
                                {'Authorization': f'Bearer {self.token}'})
        return reply

    def has_call(self, api, version, method):
        reply = self.call(api, version, method, {})
        return not (reply.get('success') is False and reply['error'].get('code') == 101)


def make_root(live_netns=None):
    root = tempfile.mkdtemp(prefix='orva-browser-')
    os.rmdir(root)  # setup-root makes it, and marks it as its own
    args = [SIM, 'setup-root', root] + (['--live', live_netns] if live_netns else [])
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return root


def remove_root(root):
    shutil.rmtree(root, ignore_errors=True)


def browser(width=1280, height=900):
    binary, driver = chromium_paths()
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for arg in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                '--no-first-run', '--disable-extensions', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--lang=en-GB', '--ignore-certificate-errors',
                f'--window-size={width},{height}', '--force-device-scale-factor=1'):
        options.add_argument(arg)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service(driver), options=options)


class Page:
    """The page as a person uses it: find by label or text, click, type, read."""

    def __init__(self, driver, server):
        self.d = driver
        self.server = server

    def wait(self, condition, timeout=WAIT):
        # A panel that redraws while it is read leaves stale elements: the
        # condition is asked again, as a person looks again.
        return WebDriverWait(self.d, timeout, poll_frequency=0.05,
                             ignored_exceptions=(StaleElementReferenceException,)).until(condition)

    def el(self, css):
        return self.wait(EC.presence_of_element_located((By.CSS_SELECTOR, css)))

    def visible(self, css):
        return self.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, css)))

    def all(self, css):
        return self.d.find_elements(By.CSS_SELECTOR, css)

    def by_label(self, text, within=None):
        """The control a <label> with this exact text names (first shown)."""
        def find(d):
            scope = within or d
            for label in scope.find_elements(By.XPATH, f'.//label[normalize-space()="{text}"]'):
                if label.is_displayed():
                    return d.find_element(By.ID, label.get_attribute('for'))
            return False
        return self.wait(find)

    def button(self, text, within=None):
        def find(d):
            scope = within or d
            for b in scope.find_elements(By.XPATH, f'.//button[normalize-space()="{text}"]'):
                if b.is_displayed() and b.is_enabled():
                    return b
            return False
        return self.wait(find)

    def click(self, text, within=None):
        self.press(self.button(text, within))

    def press(self, element):
        """Clicks element after scrolling it to the middle, clear of the
        sticky action bar, as a person would scroll to it."""
        self.d.execute_script('arguments[0].scrollIntoView({block: "center"})', element)
        element.click()

    def type(self, element, text):
        """Replaces the field's text by keystrokes, so that the page sees
        every input event a person's typing makes."""
        element.send_keys(Keys.CONTROL, 'a')
        element.send_keys(Keys.DELETE)
        if text:
            element.send_keys(text)

    def text_appears(self, css, text, timeout=WAIT):
        self.wait(lambda d: any(text in e.text for e in d.find_elements(By.CSS_SELECTOR, css)), timeout)

    def open(self, path='/'):
        self.d.get(self.server.url + path)

    def sign_in(self):
        self.open('/')
        token = self.visible('#token')
        token.send_keys(self.server.token)
        self.click('Sign in')
        self.visible('#app')
        assert token.get_attribute('value') == '', 'the token stayed in the sign-in field'
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, '.interface[aria-current="true"]'))

    def tab(self, name):
        # Pressed where a person sees it: scrolled down, the top bar covers the tabs.
        self.press(self.d.find_element(By.XPATH, f'//button[@role="tab" and normalize-space()="{name}"]'))
        self.wait(lambda d: d.find_element(By.XPATH, f'//button[@role="tab" and normalize-space()="{name}"]')
                  .get_attribute('aria-selected') == 'true')

    def unload_is_held(self):
        """Whether the page asks the browser to ask before a reload or
        closing the tab (it holds unsaved work)."""
        return self.d.execute_script(
            'const e = new Event("beforeunload", {cancelable: true}); dispatchEvent(e); return e.defaultPrevented')

    def sign_out_warning(self):
        """Presses Sign out, expecting the page to ask first; stays signed
        in and gives what the question said."""
        self.click('Sign out')
        dialog = self.visible('dialog[open]')
        text = dialog.text
        self.click('Stay signed in', dialog)
        return text

    def console_errors(self):
        return [e for e in self.d.get_log('browser') if e['level'] == 'SEVERE']

    def screenshot(self, name, full=True):
        """docs/NAME: the whole page, grown to its content's height."""
        os.makedirs(DOCS, exist_ok=True)
        size = self.d.get_window_size()
        if full:
            height = self.d.execute_script('return document.documentElement.scrollHeight')
            self.d.set_window_size(size['width'], min(height + 140, 4000))
        time.sleep(0.4)  # let the last refresh paint
        self.d.save_screenshot(os.path.join(DOCS, name))
        self.d.set_window_size(size['width'], size['height'])

    def downloads_to(self, directory):
        self.d.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': directory})

    def session_cookie(self):
        """The session cookie (named with the __Host- prefix over HTTPS)."""
        names = ('orva_session', '__Host-orva_session')
        return next((c for c in self.d.get_cookies() if c['name'] in names), None)

    def session_secret(self):
        """The secret that this tab keeps for its session."""
        return self.d.execute_script("return sessionStorage.getItem('orva.sessionSecret')")


def read_file(root, path):
    """The text of a file under the root; '' when it is not there."""
    try:
        with open(os.path.join(root, path)) as f:
            return f.read()
    except FileNotFoundError:
        return ''


class SettingsPageTest(unittest.TestCase):
    """The page against a real server on a fresh root whose eth0 serves one
    subnet; a test that leaves errors in the browser's console fails."""

    def setUp(self):
        self.root = make_root()
        self.server = Server(self.root)
        self.server.call('ORVA.Core.Network.DHCPServer', 1, 'set', {
            'ifname': 'eth0', 'enable': True, 'pdns': '10.213.0.1', 'leasetime': 90,
            'subnetData': [{'activated': True, 'pxe': False, 'startip': '10.213.0.100', 'endip': '10.213.0.149',
                            'netmask': '255.255.255.0', 'gateway': '10.213.0.1'}]})
        self.driver = browser()
        self.page = Page(self.driver, self.server)

    def tearDown(self):
        errors = [e for e in self.page.console_errors() if 'Failed to load resource' not in e['message']]
        self.driver.quit()
        self.server.stop()
        remove_root(self.root)
        self.assertEqual(errors, [], 'the page logged errors')
