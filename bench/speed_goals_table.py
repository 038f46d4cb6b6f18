"""The goals' table of bench/speed-goals.sh, from the folder it filled:
round-N/load, round-N/{before,now}-{serve,many,refresh,config}.json
(Google Benchmark's JSON), round-N/{before,now}-page.txt
(client_table_bench.py's output) and round-N/kea/ (bench/kea/run.sh's).
Each figure is the median of the rounds, their range in brackets.

    /usr/bin/python3 bench/speed_goals_table.py OUT
"""
import glob
import json
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'kea'))
import table as kea_table  # noqa: E402

figure = kea_table.figure
SIDES = ('before', 'now')
# The lease list's columns by webapi_bench's argument.
COLUMNS = ('ip', 'hostname', 'client', 'remaining', 'expires', 'ifname', 'leasetime', 'reserved', 'state')
TO_MS = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}


def results(report):
    """name (without /real_time) -> the benchmark's entry, times in ms."""
    found = {}
    for b in (report or {}).get('benchmarks', []):
        if b.get('run_type', 'iteration') != 'iteration' or 'error_occurred' in b:
            continue
        entry = dict(b)
        entry['ms'] = b['real_time'] * TO_MS[b.get('time_unit', 'ns')]
        found[re.sub(r'(/iterations:\d+)?/real_time$', '', b['name'])] = entry
    return found


class Round:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, 'load')) as f:
            self.load = f.read().strip()
        self.side = {}
        for side in SIDES:
            merged = {}
            for part in ('serve', 'many', 'refresh', 'config'):
                merged.update(results(kea_table.load(os.path.join(folder, f'{side}-{part}.json'))))
            self.side[side] = merged
        self.page = {side: page_figures(os.path.join(folder, f'{side}-page.txt')) for side in SIDES}


def page_figures(path):
    """client_table_bench.py's figures: open and search medians (ms), the polls' median reply bytes."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return {}
    found = {}
    m = re.search(r'first 100 rows drawn: median (\d+) ms', text)
    if m:
        found['open'] = float(m.group(1))
    m = re.search(r'one match shown .*?: median (\d+) ms', text)
    if m:
        found['search'] = float(m.group(1))
    m = re.search(r'reply bodies of ([\d, ]+) bytes', text)
    if m:
        found['poll'] = statistics.median(int(v) for v in m.group(1).split(','))
    return found


def value(entry, key):
    if entry is None:
        return None
    return entry['ms'] if key == 'ms' else entry.get(key)


class Goals:
    def __init__(self, rounds):
        self.rounds = rounds

    def per_round(self, side, pick):
        """pick(results of one side in one round) -> a number or None, for every round."""
        return [pick(r.side[side]) for r in self.rounds]

    def one(self, name, key='median_ms'):
        return lambda res: value(res.get(name), key)

    def worst(self, prefix, key='median_ms'):
        """The largest figure of the benchmarks whose name starts with prefix."""
        def pick(res):
            values = [value(e, key) for n, e in res.items() if n.startswith(prefix)]
            values = [v for v in values if v is not None]
            return max(values) if values else None
        return pick

    def difference(self, name, minus):
        def pick(res):
            a, b = value(res.get(name), 'ms'), value(res.get(minus), 'ms')
            return a - b if a is not None and b is not None else None
        return pick

    def row(self, goal, what, pick, limit, digits=1):
        return (goal, what, *(figure(self.per_round(side, pick), digits) for side in SIDES), limit)

    def page_row(self, goal, what, key, limit):
        return (goal, what, *(figure([r.page[side].get(key) for r in self.rounds], 0) for side in SIDES), limit)

    def columns(self, search):
        """Which columns the serve runs covered."""
        names = {n for r in self.rounds for n in r.side['now'] if n.startswith('BM_ServeLeasePage/')}
        return ', '.join(COLUMNS[c] for c in sorted(int(n.split('/')[2]) for n in names if n.endswith(f'/{search}')))

    def rows(self):
        floor = statistics.median([v for v in self.per_round('now', self.one('BM_ReadBothWriteLog/100000', 'ms'))
                                   if v is not None] or [0])
        plain, searched = self.columns(0), self.columns(1)
        return [
            self.row('1', f'lease page of 100 at 100,000 leases through `webapi serve`, steady, no search, the '
                     f'slowest of the columns {plain} (`BM_ServeLeasePage/100000/S/0`, median ms)',
                     self.worst_of(0), '<= 6', 2),
            self.row('1', f'same, with a search ("HOST-1"), the slowest of {searched} (`.../S/1`)',
                     self.worst_of(1), '<= 6', 2),
            self.row('1', "the server's peak over those runs (VmHWM, MiB)",
                     self.worst('BM_ServeLeasePage/', 'peakMiB'), '<= 96'),
            self.row('1', 'first page after dnsmasq rewrote its file, by address '
                     '(`BM_ServeLeasePageAfterChange/100000/0`, median ms)',
                     self.one('BM_ServeLeasePageAfterChange/100000/0'), '<= 60'),
            self.row('1', 'same, by the time left (`.../3`)', self.one('BM_ServeLeasePageAfterChange/100000/3'), '<= 60'),
            self.row('1', "the server's peak in those two runs (MiB)",
                     self.worst('BM_ServeLeasePageAfterChange/', 'peakMiB'), '<= 96'),
            self.row('1', 'the lease list call by host name as leases end, one a second, in-process '
                     '(`BM_LeaseListCallAfterEnd/100000`, ms)', self.one('BM_LeaseListCallAfterEnd/100000', 'ms'), ''),
            self.row('2', "server settings set, its own cost: the call minus the network script's run "
                     '(`BM_ServerSettingsSet/1` - `BM_NetworkScriptAlone/1`, ms)',
                     self.difference('BM_ServerSettingsSet/1', 'BM_NetworkScriptAlone/1'), '<= 30'),
            self.row('2', 'Lease reserve, its own cost (`BM_LeaseReserve/1` - `BM_NetworkScriptAlone/1`, ms)',
                     self.difference('BM_LeaseReserve/1', 'BM_NetworkScriptAlone/1'), '<= 30'),
            self.row('3', '64 connections of `/metrics` and lease pages at 10,000 leases: the server\'s peak '
                     '(`BM_ServeManyConnections/10000/64`, MiB)',
                     self.one('BM_ServeManyConnections/10000/64', 'peakMiB'), '<= 64'),
            self.row('3', 'resident after one client list of all 10,000 leases that followed (MiB)',
                     self.one('BM_ServeManyConnections/10000/64', 'afterLargeMiB'), 'gives it back'),
            self.row('3', 'those connections\' requests per second', self.one('BM_ServeManyConnections/10000/64',
                                                                             'items_per_second'), '', 0),
            self.row('3', '`GET /metrics` at 10,000 leases, one connection (`BM_ServeMetrics/10000/0`, requests/s)',
                     self.one('BM_ServeMetrics/10000/0', 'items_per_second'), '>= 2,000', 0),
            self.row('3', 'same with a /16 pool (`BM_ServeMetrics/10000/1`, requests/s)',
                     self.one('BM_ServeMetrics/10000/1', 'items_per_second'), '>= 2,000', 0),
            self.row('4', 'the refresh alone after a change, 100,000 leases (`BM_LeaseRefreshAfterChange/100000`, ms)',
                     self.one('BM_LeaseRefreshAfterChange/100000', 'ms'), f'<= 3 x floor = {3 * floor:.1f}'),
            self.row('4', "the floor: dnsmasq's file and the log read, the log replaced once "
                     '(`BM_ReadBothWriteLog/100000`, ms)', self.one('BM_ReadBothWriteLog/100000', 'ms'), ''),
            self.row('4', 'the refresh as leases end, one a second, dnsmasq\'s file unchanged '
                     '(`BM_LeaseRefreshAfterEnd/100000`, ms)', self.one('BM_LeaseRefreshAfterEnd/100000', 'ms'), ''),
            self.page_row('5', 'the page at 100,000 leases: opening Clients until the first 100 rows are drawn '
                          '(`client_table_bench.py`, median ms)', 'open', '<= 150'),
            self.page_row('5', "the table's polls while nothing changed: median reply body (bytes)", 'poll',
                          'nothing when nothing changed'),
            self.page_row('5', 'last keystroke of a search until the one match shows (ms, 150 ms typing pause '
                          'included)', 'search', ''),
        ]

    def worst_of(self, search):
        def pick(res):
            values = [e['median_ms'] for n, e in res.items()
                      if re.fullmatch(rf'BM_ServeLeasePage/100000/\d/{search}', n) and 'median_ms' in e]
            return max(values) if values else None
        return pick

    def details(self):
        """Every benchmark's median of the rounds, before and now."""
        names = sorted({n for r in self.rounds for side in SIDES for n in r.side[side]})
        lines = []
        for name in names:
            cells = []
            for side in SIDES:
                entries = [r.side[side].get(name) for r in self.rounds]
                key = 'median_ms' if any(e and 'median_ms' in e for e in entries) else 'ms'
                cells.append(figure([value(e, key) for e in entries], 2))
            lines.append((name, key, *cells))
        return lines


def main(out):
    with open(os.path.join(out, 'run.json')) as f:
        run = json.load(f)
    rounds = [Round(d) for d in sorted(glob.glob(os.path.join(out, 'round-*')),
                                       key=lambda d: int(d.rsplit('-', 1)[1]))]
    goals = Goals(rounds)
    print(f'before {run["before"]}, now {run["now"]}; {len(rounds)} round(s), pinned to CPUs {run["cpus"]}; '
          f'load average before each round: {"; ".join(r.load for r in rounds)}')
    print()
    print(f'| goal | what | before ({run["before"]}) | now | limit |')
    print('|---|---|---:|---:|---:|')
    for row in goals.rows():
        if row[2:4] != ('-', '-'):  # a benchmark that neither side has
            print('| ' + ' | '.join(row) + ' |')
    kea_dirs = [os.path.join(r.folder, 'kea') for r in rounds if os.path.exists(os.path.join(r.folder, 'kea',
                                                                                              'kea.json'))]
    if kea_dirs:
        print()
        kea_table.print_table(kea_dirs)
    print()
    print('Every benchmark (median of the rounds; median_ms: the median request, ms: the mean iteration):')
    print()
    print('| benchmark | figure | before | now |')
    print('|---|---|---:|---:|')
    for name, key, *cells in goals.details():
        print(f'| `{name}` | {key} | {" | ".join(cells)} |')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
