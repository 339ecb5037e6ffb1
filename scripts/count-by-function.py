#!/usr/bin/env python3
"""Where the instructions of one case go, function by function, on an ARM build under qemu-user.

Runs kravlon-benchmark as scripts/count-instructions.sh does (one exec-log line per guest
instruction), for W and W + N blocks, maps every executed address to its function through the
mappings qemu's -strace reports (the module, its libraries, the benchmark itself) and prints
the difference per function: instructions per frame and per block. With --per-block it runs
the case at blocks of 64 and of 512 over the same audio and prints what a block of 64 costs
each function beyond its share at blocks of 512 (the cost per block; the same difference of
the copy-only host is not subtracted). With --by-instruction FILE it also writes the counts per
address of the module, for reading beside `objdump -d`.

Usage: scripts/count-by-function.py [--build-root DIR] [--block N] [--auto] [--per-block]
                                    [--by-instruction FILE] PRESET CASE
"""
import argparse
import bisect
import collections
import os
import re
import subprocess
import sys

TARGETS = {
    'aarch64': ('qemu-aarch64', '/usr/aarch64-linux-gnu', 'aarch64-linux-gnu-', 0x5500000000),
    'armhf': ('qemu-arm', '/usr/arm-linux-gnueabihf', 'arm-linux-gnueabihf-', 0x40000000),
}
WARMUP, BLOCKS = 4, 16  # as count-instructions.sh, in blocks of 512


class Symbols:
    def __init__(self, prefix):
        self.prefix, self.tables = prefix, {}

    def name(self, path, offset):
        if path not in self.tables:
            entries = []
            for dynamic in ([], ['-D']):
                listing = subprocess.run([self.prefix + 'nm', '-C', '--defined-only'] + dynamic +
                                         [path], capture_output=True, text=True).stdout
                for line in listing.splitlines():
                    fields = line.split(' ', 2)
                    if len(fields) == 3 and fields[1] in 'tTwWiI':
                        entries.append((int(fields[0], 16) & ~1, fields[2]))
                if entries:
                    break
            entries.sort()
            self.tables[path] = ([e[0] for e in entries], entries)
        starts, entries = self.tables[path]
        i = bisect.bisect_right(starts, offset) - 1
        return entries[i][1] if i >= 0 else '?'


def run(args, target, symbols, block, warmup, blocks, log):
    emulator, sysroot, _, exe_base = target
    directory = os.path.join(args.build_root, args.preset)
    module = os.path.join(directory, 'product', 'kravlon.so')
    exe = os.path.join(directory, 'bench', 'kravlon-benchmark')
    subprocess.run([emulator, '-L', sysroot, '-strace', '-singlestep', '-d', 'nochain,exec', '-D',
                    log, exe, '--plugin', module, '--count', args.case, '--block', str(block),
                    '--blocks', str(blocks), '--warmup', str(warmup)] +
                   (['--auto'] if args.auto else []), capture_output=True, check=True)
    addresses, files, maps = collections.Counter(), {}, [(exe_base, exe)]
    opened = re.compile(r'openat\([^,]*,"([^"]*)".*\) = (\d+)$')
    mapped = re.compile(r'(mmap2?)\((?:0x[0-9a-f]+|NULL),\d+,PROT_EXEC[^,]*,[^,]*,(\d+),'
                        r'(0x[0-9a-f]+|\d+)\) = (0x[0-9a-f]+)')
    with open(log) as lines:
        for line in lines:
            if line.startswith('Trace'):
                addresses[int(line.split('/', 2)[1], 16)] += 1
            elif (m := opened.search(line)):
                files[m.group(2)] = m.group(1)
            elif (m := mapped.search(line)) and m.group(2) in files:
                path = files[m.group(2)]
                if not os.path.exists(path):
                    path = sysroot + '/' + path.lstrip('/')
                pages = 4096 if m.group(1) == 'mmap2' else 1
                maps.append((int(m.group(4), 16) - int(m.group(3), 0) * pages, path))
    os.remove(log)
    maps.sort()
    starts = [m[0] for m in maps]
    functions, instructions = collections.Counter(), collections.Counter()
    for address, count in addresses.items():
        base, path = maps[bisect.bisect_right(starts, address) - 1]
        name = symbols.name(path, address - base) + ' [' + os.path.basename(path) + ']'
        functions[name] += count
        if path == module:
            instructions[address - base] += count
    return functions, instructions


def counted(args, target, symbols, block):
    scale = 512 // block if block < 512 else 1  # the same audio as blocks of 512
    log = '/tmp/count-by-function.%d.log' % os.getpid()
    f0, i0 = run(args, target, symbols, block, WARMUP * scale, 0, log)
    f1, i1 = run(args, target, symbols, block, WARMUP * scale, BLOCKS * scale, log)
    blocks = BLOCKS * scale
    functions = {k: (f1[k] - f0[k]) / blocks for k in set(f0) | set(f1)}
    instructions = {k: (i1[k] - i0[k]) / blocks for k in set(i0) | set(i1)}
    return functions, instructions, blocks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build-root', default='build')
    parser.add_argument('--block', type=int, default=512)
    parser.add_argument('--auto', action='store_true')
    parser.add_argument('--per-block', action='store_true')
    parser.add_argument('--by-instruction')
    parser.add_argument('preset', choices=sorted(TARGETS))
    parser.add_argument('case')
    args = parser.parse_args()
    target = TARGETS[args.preset]
    symbols = Symbols(target[2])
    if args.per_block:
        small, _, _ = counted(args, target, symbols, 64)
        large, _, _ = counted(args, target, symbols, 512)
        rows = {k: small.get(k, 0.0) - large.get(k, 0.0) / 8 for k in set(small) | set(large)}
        print('%s %s: instructions a block of 64 beyond its share at blocks of 512'
              % (args.preset, args.case))
        for name, value in sorted(rows.items(), key=lambda r: -r[1]):
            if abs(value) >= 0.5:
                print('%9.1f  %s' % (value, name))
        print('%9.1f  total' % sum(rows.values()))
        return
    functions, instructions, _ = counted(args, target, symbols, args.block)
    print('%s %s, blocks of %d: instructions per frame, per block' %
          (args.preset, args.case, args.block))
    for name, value in sorted(functions.items(), key=lambda r: -r[1]):
        if abs(value) >= 0.05:
            print('%9.2f %10.1f  %s' % (value / args.block, value, name))
    total = sum(functions.values())
    print('%9.2f %10.1f  total' % (total / args.block, total))
    if args.by_instruction:
        with open(args.by_instruction, 'w') as out:
            for offset in sorted(instructions):
                if instructions[offset]:
                    out.write('%x %.2f\n' % (offset, instructions[offset]))


if __name__ == '__main__':
    sys.exit(main())
