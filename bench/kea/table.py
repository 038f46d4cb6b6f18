"""The table of bench/kea/run.sh: Kea's lease commands and memory beside
the project's lease page and client list, from the JSON that run.sh keeps
(kea.json, kea-memory.json, webapi.json). With several directories (the
rounds of bench/speed-goals.sh) each figure is the median of the rounds
with their range in brackets.

    /usr/bin/python3 bench/kea/table.py DIR [DIR ...]
"""
import json
import os
import statistics
import sys


def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def counters(report, name):
    """The counters of the benchmark `name` (without /real_time), or None."""
    for b in (report or {}).get('benchmarks', []):
        if b.get('run_type', 'iteration') == 'iteration' and b['name'] in (name, name + '/real_time') \
                and 'error_occurred' not in b:
            return b
    return None


def figure(values, digits=1):
    """The median of the rounds' values, with their range when they differ."""
    values = [v for v in values if v is not None]
    if not values:
        return '-'
    text = lambda v: f'{v:,.{digits}f}'  # noqa: E731
    median = statistics.median(values)
    if len(values) == 1 or min(values) == max(values):
        return text(median)
    return f'{text(median)} [{text(min(values))}-{text(max(values))}]'


class Rounds:
    """The JSON files of one or more run.sh output directories."""

    def __init__(self, dirs):
        self.kea = [load(os.path.join(d, 'kea.json')) for d in dirs]
        self.memory = [load(os.path.join(d, 'kea-memory.json')) or {} for d in dirs]
        self.webapi = [load(os.path.join(d, 'webapi.json')) for d in dirs]

    def bench(self, reports, name, counter):
        return [(counters(r, name) or {}).get(counter) for r in reports]

    def kea_ms(self, name, counter='median_ms', digits=2):
        return figure(self.bench(self.kea, name, counter), digits)

    def webapi_ms(self, name, counter='median_ms', digits=2):
        return figure(self.bench(self.webapi, name, counter), digits)

    def mib(self, key):
        return figure([m[key] / 1024 if key in m else None for m in self.memory])

    def first(self, key, default='?'):
        return next((m[key] for m in self.memory if key in m), default)


def rows(dirs):
    """(what, Kea, this project) rows of the comparison."""
    r = Rounds(dirs)
    leases = r.first('leases', 100000)
    page = f'BM_ServeLeasePage/{leases}/0/0'
    everything = f'BM_ServeClientList/{leases}/0'
    return [
        (f'page of 100 at {leases:,} leases, first page, HTTP kept alive (median ms)',
         f'`lease4-get-page` through the control agent: {r.kea_ms("BM_KeaAgentPage/0")}',
         f'Lease list page (sorted by address, offset 200) through `webapi serve` (`{page}`): '
         f'{r.webapi_ms(page)}'),
        (f'same, the page after the middle address ({r.first("middle")})',
         f'{r.kea_ms("BM_KeaAgentPage/1")}', '-'),
        ('page of 100 through kea-dhcp4\'s unix socket, a connection each (first, middle; median ms)',
         f'{r.kea_ms("BM_KeaSocketPage/0")}, {r.kea_ms("BM_KeaSocketPage/1")}', '-'),
        ('every lease, HTTP kept alive (median ms; reply KiB)',
         f'`lease4-get-all` through the control agent: {r.kea_ms("BM_KeaAgentAll", digits=0)}; '
         f'{r.kea_ms("BM_KeaAgentAll", "replyKiB", 0)} KiB',
         f'client list version 1 of eth0 through `webapi serve` (`{everything}`): '
         f'{r.webapi_ms(everything, digits=0)}; {r.webapi_ms(everything, "replyKiB", 0)} KiB'),
        ('every lease through the unix socket (median ms)',
         f'{r.kea_ms("BM_KeaSocketAll", digits=0)}', '-'),
        ('peak memory, VmHWM (MiB)',
         f'kea-dhcp4 {r.mib("dhcp4LoadedKiB")} once loaded, {r.mib("dhcp4PeakKiB")} after the runs; '
         f'kea-ctrl-agent {r.mib("agentPeakKiB")}',
         f'`webapi serve` {r.webapi_ms(page, "peakMiB", 1)} after the pages, '
         f'{r.webapi_ms(everything, "peakMiB", 1)} after the client lists'),
    ]


def print_table(dirs):
    r = Rounds(dirs)
    print(f'Kea {r.first("version")} beside this project; load average at the end of each run: '
          f'{", ".join(m.get("load", "?") for m in r.memory)}')
    print()
    print('| what | Kea | this project |')
    print('|---|---|---|')
    for what, kea, ours in rows(dirs):
        print(f'| {what} | {kea} | {ours} |')


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print_table(sys.argv[1:])
