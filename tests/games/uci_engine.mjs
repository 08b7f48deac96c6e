// One UCI engine process for the referees, read line by line with timeouts.
import { spawn } from 'node:child_process';

export class Engine {
  // options: "Name=value" strings sent as setoption lines after uciok.
  constructor(path, options) {
    this.path = path;
    this.options = options;
    this.lines = [];
    this.waiters = [];
    this.exited = false;
    this.proc = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.proc.on('exit', () => {
      this.exited = true;
      for (const w of this.waiters.splice(0)) w.resolve(null);
    });
    this.proc.stdin.on('error', () => {});
    let pending = '';
    this.proc.stdout.on('data', (chunk) => {
      pending += chunk.toString('latin1');
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl).replace(/\r$/, '');
        pending = pending.slice(nl + 1);
        this.lines.push(line);
        this.wake();
      }
    });
  }

  wake() {
    while (this.waiters.length && this.lines.length) {
      const w = this.waiters.shift();
      clearTimeout(w.timer);
      w.resolve(this.lines.shift());
    }
  }

  send(line) {
    if (!this.exited) this.proc.stdin.write(line + '\n');
  }

  // The next line, or null on timeout or exit.
  readLine(timeoutMs) {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    if (this.exited) return Promise.resolve(null);
    return new Promise((resolve) => {
      const w = { resolve, timer: null };
      w.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        resolve(null);
      }, timeoutMs);
      this.waiters.push(w);
    });
  }

  // The next line starting with prefix, or null when none comes in time.
  async waitFor(prefix, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = deadline - Date.now();
      if (left <= 0) return null;
      const line = await this.readLine(left);
      if (line === null) return null;
      if (line.startsWith(prefix)) return line;
    }
  }

  async start() {
    this.send('uci');
    if (!(await this.waitFor('uciok', 10000))) return false;
    for (const opt of this.options) {
      const eq = opt.indexOf('=');
      this.send(`setoption name ${opt.slice(0, eq)} value ${opt.slice(eq + 1)}`);
    }
    return this.ready();
  }

  async ready() {
    this.send('isready');
    return (await this.waitFor('readyok', 10000)) !== null;
  }

  quit() {
    this.send('quit');
    setTimeout(() => { if (!this.exited) this.proc.kill('SIGKILL'); }, 1000);
  }
}
