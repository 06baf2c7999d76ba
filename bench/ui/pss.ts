// The memory of a group of processes started by this program.
import { readdirSync, readFileSync } from 'node:fs';

/**
 * PSS of this program's descendants whose command line `matches` (the browser's
 * or the window's processes), in MiB, summed from /proc. `others` counts the
 * processes elsewhere on the machine that match too: PSS splits the pages of a
 * shared library among all that map it, so another browser or window running
 * meanwhile makes the figure smaller than it would be alone.
 */
export function pssMiB(matches: (cmdline: string) => boolean): {
  mib: number;
  processes: number;
  parts: string;
  others: number;
} {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(name), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Set([process.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!ours.has(pid) && ours.has(ppid)) {
        ours.add(pid);
        grew = true;
      }
    }
  }
  let kib = 0;
  let processes = 0;
  let others = 0;
  const parts: string[] = [];
  for (const pid of parents.keys()) {
    if (ours.has(pid)) continue;
    try {
      if (matches(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))) others += 1;
    } catch {
      // gone meanwhile
    }
  }
  for (const pid of ours) {
    try {
      if (!matches(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))) continue;
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) {
        kib += Number(match[1]);
        processes += 1;
        const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
        parts.push(`${name} ${(Number(match[1]) / 1024).toFixed(0)}`);
      }
    } catch {
      // gone meanwhile
    }
  }
  return { mib: kib / 1024, processes, parts: parts.join(', '), others };
}
