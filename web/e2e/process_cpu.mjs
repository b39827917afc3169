// The processor time the studio's processes spend, read from /proc: every descendant of
// the WebDriver's process (the studio, its web and network processes), not the driver.
import { readdirSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

// The name and ticks (user + system) of a /proc stat line.
function statOf(path) {
  const stat = readFileSync(path, "utf8");
  // The name is in parentheses and may hold blanks; the fields after it are fixed.
  const close = stat.lastIndexOf(")");
  const fields = stat.slice(close + 2).split(" ");
  return { parent: Number(fields[1]), name: stat.slice(stat.indexOf("(") + 1, close), ticks: Number(fields[11]) + Number(fields[12]) };
}

// "process/thread" → ticks of each thread of a process, so that a cost names its thread.
function threadsOf(pid, name) {
  const ticks = new Map();
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return ticks; // gone meanwhile
  }
  for (const task of tasks) {
    try {
      const row = statOf(`/proc/${pid}/task/${task}/stat`);
      ticks.set(`${pid}/${task}`, { name: `${name}/${row.name}`, ticks: row.ticks });
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

// pid → { parent, name, ticks (user + system), threads } of every process we may read.
function processes() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      table.set(Number(entry), statOf(`/proc/${entry}/stat`));
    } catch {
      continue; // gone meanwhile
    }
  }
  return table;
}

function descendants(table, root) {
  const found = new Map();
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, row] of table) {
      if (!found.has(pid) && (row.parent === root || found.has(row.parent))) {
        found.set(pid, { ...row, threads: threadsOf(pid, row.name) });
        grew = true;
      }
    }
  }
  return found;
}

// Measures over `ms` the share of one core that the processes under `root` spend, in all
// and per process name, with the threads that spent most ("process/thread" → share); a
// process or thread started meanwhile counts from zero.
export async function cpuShare(root, ms) {
  const before = descendants(processes(), root);
  const began = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = descendants(processes(), root);
  const seconds = (performance.now() - began) / 1000;
  const byName = {};
  const byThread = {};
  let total = 0;
  for (const [pid, row] of after) {
    const spent = (row.ticks - (before.get(pid)?.ticks ?? 0)) / ticksPerSecond;
    byName[row.name] = (byName[row.name] ?? 0) + spent / seconds;
    total += spent / seconds;
    for (const [task, thread] of row.threads) {
      const share = (thread.ticks - (before.get(pid)?.threads.get(task)?.ticks ?? 0)) / ticksPerSecond / seconds;
      if (share > 0) byThread[thread.name] = (byThread[thread.name] ?? 0) + share;
    }
  }
  const threads = Object.entries(byThread).sort((a, b) => b[1] - a[1]).slice(0, 8);
  return { total, byName, threads, seconds };
}
