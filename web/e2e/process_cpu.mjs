// The processor time the studio's processes spend, read from /proc: every descendant of
// the WebDriver's process (the studio, its web and network processes), not the driver.
import { readdirSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

// pid → { parent, name, ticks (user + system) } of every process we may read.
function processes() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone meanwhile
    }
    // The name is in parentheses and may hold blanks; the fields after it are fixed.
    const close = stat.lastIndexOf(")");
    const fields = stat.slice(close + 2).split(" ");
    table.set(Number(entry), { parent: Number(fields[1]), name: stat.slice(stat.indexOf("(") + 1, close), ticks: Number(fields[11]) + Number(fields[12]) });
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
        found.set(pid, row);
        grew = true;
      }
    }
  }
  return found;
}

// Measures over `ms` the share of one core that the processes under `root` spend, in all
// and per process name; a process started meanwhile counts from zero.
export async function cpuShare(root, ms) {
  const before = descendants(processes(), root);
  const began = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = descendants(processes(), root);
  const seconds = (performance.now() - began) / 1000;
  const byName = {};
  let total = 0;
  for (const [pid, row] of after) {
    const spent = (row.ticks - (before.get(pid)?.ticks ?? 0)) / ticksPerSecond;
    byName[row.name] = (byName[row.name] ?? 0) + spent / seconds;
    total += spent / seconds;
  }
  return { total, byName, seconds };
}
