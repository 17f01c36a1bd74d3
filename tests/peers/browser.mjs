// A scripted stand-in for the user's browser: opens a URL, keeps cookies,
// follows redirects, fills in the identity provider's login, consent and
// logout forms, and stops at the first redirect to a non-web scheme.
//   node browser.mjs <url> [login] [password]
// Prints "callback <url>" and exits 0 when the provider sends the browser to
// the application, or prints "stuck <status>" and exits 1.
const [start, login = 'tester', password = 'secret'] = process.argv.slice(2);
const jar = new Map();

function remember(url, response) {
  const origin = new URL(url).host;
  const cookies = jar.get(origin) ?? new Map();
  for (const line of response.headers.getSetCookie()) {
    const [pair] = line.split(';');
    const at = pair.indexOf('=');
    cookies.set(pair.slice(0, at).trim(), pair.slice(at + 1).trim());
  }
  jar.set(origin, cookies);
}

function cookieHeader(url) {
  const cookies = jar.get(new URL(url).host);
  return cookies ? [...cookies].map(([k, v]) => `${k}=${v}`).join('; ') : '';
}

function attribute(tag, name) {
  const m = tag.match(new RegExp(`\\b${name}="([^"]*)"`));
  return m ? m[1].replace(/&amp;/g, '&').replace(/&#x2F;/g, '/').replace(/&#x3D;/g, '=') : undefined;
}

// The first POST form of the page with its hidden fields, plus what a user
// would type or press on that page.
function formOf(html, pageUrl) {
  const tag = html.match(/<form\b[^>]*>/i);
  if (!tag) return undefined;
  const action = new URL(attribute(tag[0], 'action') ?? pageUrl, pageUrl).toString();
  const fields = new URLSearchParams();
  for (const input of html.matchAll(/<input\b[^>]*>/gi)) {
    const name = attribute(input[0], 'name');
    if (!name) continue;
    const type = attribute(input[0], 'type') ?? 'text';
    if (type === 'hidden') fields.set(name, attribute(input[0], 'value') ?? '');
    else if (name === 'login') fields.set(name, login);
    else if (name === 'password') fields.set(name, password);
  }
  if (/id="op\.logoutForm"/.test(html)) fields.set('logout', 'yes');
  return { action, fields };
}

let url = start;
let method = 'GET';
let body;
for (let step = 0; step < 40; step += 1) {
  const headers = { cookie: cookieHeader(url) };
  if (body) headers['content-type'] = 'application/x-www-form-urlencoded';
  const response = await fetch(url, { method, body, headers, redirect: 'manual' });
  remember(url, response);
  const location = response.headers.get('location');
  if (response.status >= 300 && response.status < 400 && location) {
    const next = new URL(location, url);
    if (next.protocol !== 'http:' && next.protocol !== 'https:') {
      console.log(`callback ${next.toString()}`);
      process.exit(0);
    }
    url = next.toString();
    method = 'GET';
    body = undefined;
    continue;
  }
  const html = await response.text();
  const form = response.ok ? formOf(html, url) : undefined;
  if (!form) {
    console.log(`stuck ${response.status}`);
    console.error(html.slice(0, 2000));
    process.exit(1);
  }
  url = form.action;
  method = 'POST';
  body = form.fields.toString();
}
console.log('stuck loop');
process.exit(1);
