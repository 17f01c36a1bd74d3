// Starts the local back-end of scripts/run on loopback: the identity provider
// (idp.mjs, with the local environment's OAuth client and organisation ids)
// and the stateful back-end (server.mjs --local, its data in <data file>;
// the provider's grants and tokens beside it in <data file>.idp.json)
// that checks every token at it. Once both listen it prints
//   issuer <identity provider URL>
//   api <back-end URL>
//   feed <software-update feed URL>
//   control <back-end control URL>
//   login <user>
//   password <password>
//   ready
// and runs until SIGTERM or SIGINT, which stop both; if either ends by
// itself, it stops the other and exits 1.
//   node local-backend.mjs <data file> <oauth client id> <oauth organisation id>
// The environment variable ORVANE_ACCESS_TOKEN_SECONDS, passed on to the
// identity provider, shortens the access tokens' life (an hour by default);
// the back-end refuses a token once it has expired.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [dataFile, clientId, orgId] = process.argv.slice(2);
if (!dataFile || !clientId || !orgId) {
  console.error('usage: node local-backend.mjs <data file> <oauth client id> <oauth organisation id>');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const children = [];
let stopping = false;

const stop = code => {
  if (stopping) return;
  stopping = true;
  const running = children.filter(c => c.exitCode === null && c.signalCode === null);
  if (!running.length) process.exit(code);
  let left = running.length;
  for (const child of running) {
    child.once('exit', () => { if (--left === 0) process.exit(code); });
    child.kill('SIGTERM');
  }
  setTimeout(() => { for (const child of running) child.kill('SIGKILL'); process.exit(code); }, 3000).unref();
};

// A peer prints "listening <port>" once it accepts connections.
function start(script, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [join(here, script), ...args], { cwd: here, stdio: ['ignore', 'pipe', 'inherit'] });
    children.push(child);
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', text => {
      out += text;
      const m = out.match(/listening (\d+)/);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code, signal) => {
      reject(new Error(`${script} ended (${signal ?? code})`));
      if (!stopping) {
        console.error(`local-backend: ${script} ended (${signal ?? code})`);
        stop(1);
      }
    });
  });
}

process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));

try {
  const idpPort = await start('idp.mjs', [clientId, orgId, `${dataFile.replace(/\.json$/, '')}.idp.json`]);
  const issuer = `http://127.0.0.1:${idpPort}`;
  const controlPort = await start('server.mjs', ['--idp', issuer, '--local', dataFile]);
  const control = `http://127.0.0.1:${controlPort}`;
  const { url: api } = await (await fetch(`${control}/__app`)).json();
  const feed = new URL('updates/feed.xml', api);
  console.log(`issuer ${issuer}\napi ${api}\nfeed ${feed}\ncontrol ${control}\nlogin tester\npassword secret\nready`);
} catch (error) {
  console.error(`local-backend: ${error.message}`);
  stop(1);
}
