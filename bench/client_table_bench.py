"""The client table with 10,000 leases in headless Chromium: how long from
opening the Clients tab until the first page of rows is drawn, and from the
last keystroke of a search until the table shows the one match. A
benchmark, not a test: it prints figures and asserts nothing.

    /usr/bin/python3 bench/client_table_bench.py [--leases N] [--runs N]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'browser'))
import harness as H  # noqa: E402

DHCP = 'ORVA.Core.Network.DHCPServer'

# Runs inside the page: does the action, then looks at every animation frame
# until the pager says `until`; the milliseconds from the action to the
# frame that shows it (no WebDriver round trip in the figure).
TIME_IN_PAGE = """
const [action, until, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const start = performance.now();
if (action === 'open') document.getElementById('tab-clients').click();
else {
  const box = document.getElementById('client-search');
  box.value = action;
  box.dispatchEvent(new Event('input', { bubbles: true }));
}
const look = () => {
  const info = document.querySelector('.page-info');
  if (info && info.textContent.endsWith(until)) done(performance.now() - start);
  else requestAnimationFrame(look);
};
requestAnimationFrame(look);
"""


def write_leases(root, n):
    now = int(time.time())
    with open(os.path.join(root, 'etc/dhcpd/dhcpd-leases.log'), 'w') as f:
        for i in range(n):
            mac = '02:00:%02x:%02x:%02x:%02x' % (i >> 24 & 255, i >> 16 & 255, i >> 8 & 255, i & 255)
            f.write(f'{now + 600 + i} {mac} 10.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255} host-{i} eth0\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--leases', type=int, default=10000)
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    root = H.make_root()
    write_leases(root, args.leases)
    server = H.Server(root)
    driver = H.browser()
    try:
        page = H.Page(driver, server)
        page.sign_in()
        lease_list = 'Lease list' if server.has_call(f'{DHCP}.Lease', 1, 'list') else 'ClientList 2 (all leases, paged in the page)'
        total = f'of {args.leases:,} clients'
        renders, searches = [], []
        driver.set_script_timeout(30)
        for run in range(args.runs):
            page.tab('Settings')
            renders.append(driver.execute_async_script(TIME_IN_PAGE, 'open', total) / 1000)
            assert len(page.all('#client-table tbody tr')) == 100
            # A number of which no longer host name is an extension: one match.
            target = f'host-{args.leases // 10 + (run * 1777 + 4242) % (args.leases - args.leases // 10)}'
            searches.append(driver.execute_async_script(TIME_IN_PAGE, target, 'of 1 client') / 1000)
            page.type(page.el('#client-search'), '')
        # The polls while nothing changes: what each reply carries.
        page.tab('Clients')
        driver.execute_script('performance.clearResourceTimings()')
        time.sleep(9)
        polls = driver.execute_script(
            "return performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/webapi'))"
            ".map((e) => [e.encodedBodySize, e.duration])")
        print(f'client table, {args.leases:,} leases, through {lease_list}, {args.runs} runs')
        if polls:
            print(f'  polls while nothing changed: {len(polls)} in 9 s, reply bodies of '
                  f'{", ".join(str(int(b)) for b, _ in polls)} bytes, '
                  f'{", ".join(f"{d:.0f}" for _, d in polls)} ms each')
        print(f'  open Clients -> first 100 rows drawn: median {statistics.median(renders) * 1000:.0f} ms, '
              f'max {max(renders) * 1000:.0f} ms')
        print(f'  last keystroke -> one match shown (its 150 ms typing pause included): '
              f'median {statistics.median(searches) * 1000:.0f} ms, max {max(searches) * 1000:.0f} ms')
    finally:
        driver.quit()
        server.stop()
        H.remove_root(root)


if __name__ == '__main__':
    main()
