// An OpenID Connect identity provider on loopback for the sign-in tests:
// oidc-provider with the three paths the application uses, one native client
// (PKCE S256, refresh tokens, the orvane:// redirects) and a test user. Tests
// revoke a refresh token through the standard endpoint /token/revocation.
//   node idp.mjs [--access-token-seconds <n>] [--refresh-reuse-seconds <n>]
//                [clientId] [orgId] [state file]
// Access tokens live an hour, or <n> seconds with --access-token-seconds or
// the environment variable ORVANE_ACCESS_TOKEN_SECONDS (the option wins), so
// that a test sees tokens expire and be refreshed within its run.
// Refresh tokens rotate: each refresh answers with a new one and spends the
// one it was given. A spent refresh token sent again counts as stolen and
// revokes the whole grant (invalid_grant), except within the reuse interval
// after it was spent (30 s, or <n> with --refresh-reuse-seconds; 0 for
// none), where it is taken once more, as the rotation grace period of the
// common providers allows: a client whose refresh answer was lost (a cut
// connection, the provider restarting) can only send the same token again.
// With a state file (the local back-end of scripts/run) the signing key and
// the grants and tokens outlive a restart (idp-state.mjs).
// A resource server checks an access token at the standard introspection
// endpoint /token/introspection (RFC 7662: "active", "exp") with the
// confidential client "orvane-backend" and the secret "orvane-backend-secret"
// (HTTP Basic), as the back-end peer (server.mjs --idp) does.
// Control endpoints:
//   GET  /__token-requests  every token request: grant type, refresh token
//                           sent, answer status, when it was answered ("at",
//                           ms since 1970), the access token's life
//                           ("expires_in", seconds; null when refused), the
//                           OAuth error ("error"; null when answered),
//                           whether a spent refresh token was taken within
//                           the reuse interval ("reused") and whether the
//                           answer was lost ("lost")
//   POST /__lose            { count }: the next <count> token requests are
//                           carried out, but the connection is cut instead
//                           of answering, as a network drop or a restart
//                           right after the work does
//   POST /__hold            holds token requests until /__release
//   POST /__release         answers every held token request
//   GET  /__held            how many token requests wait
// The login page accepts the login "tester" with the password "secret" and
// refuses anything else; the consent page grants what the client asked for.
import Provider from 'oidc-provider';
import http from 'node:http';
import { fileState } from './idp-state.mjs';

const args = process.argv.slice(2);
const option = name => {
  const at = args.indexOf(name);
  if (at < 0) return undefined;
  const [, value] = args.splice(at, 2);
  return value;
};
const accessTokenSeconds = Number(option('--access-token-seconds') ?? process.env.ORVANE_ACCESS_TOKEN_SECONDS ?? 3600);
if (!Number.isInteger(accessTokenSeconds) || accessTokenSeconds <= 0) {
  console.error('idp.mjs: the access token life must be a whole number of seconds above 0');
  process.exit(2);
}
const refreshReuseSeconds = Number(option('--refresh-reuse-seconds') ?? 30);
if (!Number.isInteger(refreshReuseSeconds) || refreshReuseSeconds < 0) {
  console.error('idp.mjs: the refresh token reuse interval must be a whole number of seconds');
  process.exit(2);
}
const clientId = args[0] ?? '312345678901234567';
const orgId = args[1] ?? '298765432109876543';
const stateFile = args[2];
// The resource server's own client, for token introspection only.
const resourceServer = { clientId: 'orvane-backend', secret: 'orvane-backend-secret' };

const tokenRequests = [];
let holding = false;
let held = [];
let answersToLose = 0;
const epochSeconds = () => Math.floor(Date.now() / 1000);

// A refresh token spent within the reuse interval is made unspent again, so
// that the provider rotates it once more instead of revoking the grant.
async function forgiveRecentReuse(provider, value) {
  if (refreshReuseSeconds === 0 || typeof value !== 'string') return false;
  const adapter = provider.RefreshToken.adapter;
  const payload = await adapter.find(value);
  if (!payload?.consumed || epochSeconds() - payload.consumed >= refreshReuseSeconds) return false;
  delete payload.consumed;
  await adapter.upsert(value, payload, typeof payload.exp === 'number' ? payload.exp - epochSeconds() : undefined);
  return true;
}

const server = http.createServer();
const sockets = new Set();
server.on('connection', s => { sockets.add(s); s.on('close', () => sockets.delete(s)); });

async function readText(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  return Buffer.concat(chunks).toString('utf8');
}

async function readForm(req) {
  return new URLSearchParams(await readText(req));
}

async function interact(provider, ctx, action) {
  const details = await provider.interactionDetails(ctx.req, ctx.res);
  const { uid, prompt, params, session } = details;
  if (ctx.method === 'GET' && !action) {
    ctx.type = 'html';
    ctx.body = prompt.name === 'login'
      ? `<!DOCTYPE html><html><body><form method="post" action="/interaction/${uid}/login">
<input type="text" name="login"><input type="password" name="password"><button type="submit">Sign in</button></form></body></html>`
      : `<!DOCTYPE html><html><body><form method="post" action="/interaction/${uid}/confirm">
<button type="submit">Allow</button></form></body></html>`;
    return;
  }
  let result;
  if (ctx.method === 'POST' && action === 'login') {
    const form = await readForm(ctx.req);
    if (form.get('login') !== 'tester' || form.get('password') !== 'secret') {
      ctx.status = 401;
      ctx.type = 'text';
      ctx.body = 'wrong login';
      return;
    }
    result = { login: { accountId: 'tester' } };
  } else if (ctx.method === 'POST' && action === 'confirm') {
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
    const missing = prompt.details;
    if (missing.missingOIDCScope) grant.addOIDCScope(missing.missingOIDCScope.join(' '));
    if (missing.missingOIDCClaims) grant.addOIDCClaims(missing.missingOIDCClaims);
    if (missing.missingResourceScopes) {
      for (const [indicator, scope] of Object.entries(missing.missingResourceScopes)) {
        grant.addResourceScope(indicator, scope.join(' '));
      }
    }
    result = { consent: { grantId: await grant.save() } };
  } else {
    ctx.status = 405;
    return;
  }
  const returnTo = await provider.interactionResult(ctx.req, ctx.res, result, { mergeWithLastSubmission: true });
  ctx.status = 303;
  ctx.redirect(returnTo);
}

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  const issuer = `http://127.0.0.1:${port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: ['orvane://oauth/callback'],
      post_logout_redirect_uris: ['orvane://oauth/logout'],
    }, {
      client_id: resourceServer.clientId,
      client_secret: resourceServer.secret,
      grant_types: [],
      response_types: [],
      redirect_uris: [],
      token_endpoint_auth_method: 'client_secret_basic',
    }],
    routes: {
      authorization: '/oauth/v2/authorize',
      token: '/oauth/v2/token',
      end_session: '/oidc/v1/end_session',
    },
    scopes: ['openid', 'profile', 'email', 'offline_access',
      'urn:zitadel:iam:user:resourceowner', `urn:zitadel:iam:org:id:${orgId}`],
    claims: { openid: ['sub'], profile: ['name'], email: ['email'] },
    pkce: { required: () => true },
    ttl: { AccessToken: accessTokenSeconds, IdToken: 3600, RefreshToken: 14 * 24 * 3600, Grant: 14 * 24 * 3600 },
    cookies: { keys: ['orvane-test-idp-cookie-key'] },
    ...(stateFile ? fileState(stateFile) : {}),
    features: {
      devInteractions: { enabled: false }, rpInitiatedLogout: { enabled: true }, revocation: { enabled: true },
      // The resource server may look at every token; a client only at its own.
      introspection: {
        enabled: true,
        allowedPolicy: async (ctx, client, token) => client.clientId === resourceServer.clientId || token.clientId === client.clientId,
      },
    },
    interactions: { url: (ctx, i) => `/interaction/${i.uid}` },
    // This provider drops offline_access unless the request says
    // prompt=consent, which the application never sends; the real identity
    // provider honours the scope as it is, so issue refresh tokens here too.
    issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
    async findAccount(ctx, id) {
      if (id !== 'tester') return undefined;
      return {
        accountId: id,
        async claims() { return { sub: id, name: 'Test User', email: 'tester@orvane.example' }; },
      };
    },
  });
  provider.proxy = false;

  provider.use(async (ctx, next) => {
    if (ctx.path === '/__token-requests' && ctx.method === 'GET') {
      ctx.body = tokenRequests;
      return;
    }
    if (ctx.path === '/__hold' && ctx.method === 'POST') {
      holding = true;
      ctx.body = { ok: true };
      return;
    }
    if (ctx.path === '/__release' && ctx.method === 'POST') {
      holding = false;
      const waiting = held;
      held = [];
      for (const release of waiting) release();
      ctx.body = { ok: true, released: waiting.length };
      return;
    }
    if (ctx.path === '/__held' && ctx.method === 'GET') {
      ctx.body = { held: held.length };
      return;
    }
    if (ctx.path === '/__lose' && ctx.method === 'POST') {
      const body = JSON.parse((await readText(ctx.req)) || '{}');
      answersToLose = Number(body.count ?? 1);
      ctx.body = { ok: true, count: answersToLose };
      return;
    }
    const interaction = ctx.path.match(/^\/interaction\/([^/]+)(?:\/(login|confirm))?$/);
    if (interaction) {
      await interact(provider, ctx, interaction[2]);
      return;
    }
    if (ctx.path === '/oauth/v2/token' && ctx.method === 'POST') {
      if (holding) await new Promise(resolve => held.push(resolve));
      // Read here to look at the refresh token first; the provider takes
      // the parsed form.
      const form = await readForm(ctx.req);
      ctx.request.body = Object.fromEntries(form);
      const reused = form.get('grant_type') === 'refresh_token' && await forgiveRecentReuse(provider, form.get('refresh_token'));
      await next();
      const lost = answersToLose > 0;
      if (lost) answersToLose -= 1;
      tokenRequests.push({
        grant_type: form.get('grant_type'),
        refresh_token: form.get('refresh_token'),
        status: ctx.status,
        at: Date.now(),
        expires_in: ctx.status === 200 ? (ctx.body?.expires_in ?? null) : null,
        error: ctx.status === 200 ? null : (ctx.body?.error ?? null),
        reused,
        lost,
      });
      if (lost) {
        ctx.respond = false;
        ctx.req.socket.destroy();
      }
      return;
    }
    await next();
  });

  server.on('request', provider.callback());
  console.log(`listening ${port}`);
});

process.on('SIGTERM', () => { for (const s of sockets) s.destroy(); server.close(() => process.exit(0)); });
