// A stateful back-end on loopback for tests that run the client as its own
// process: REST and socket.io 4 on one port, behaving like the real server
// rather than answering a script. It creates sessions and inputs, reports an
// input's state, takes offline-span reports, files every "audio_chunk" once
// per (recording_id, segment_number, chunk_num) and acknowledges it, counts
// the copies it already had, and answers "stop", "pause" and "resume" with
// the status push of the input. Like the real back-end it keeps each input
// on one segment at a time: an input starts on segment 0, and a paused
// input that is resumed (over REST or the socket) moves on to the next one.
// A chunk addressed to any other segment is not filed: its "ack" carries
// "segment_mismatch" with the input's "server_current_segment", with
// "segment_finalized" when the chunk's segment was closed before, and
// "stored" only when the chunk is the very copy already held there.
//   node server.mjs [--idp <issuer URL>]
// With --idp every bearer token (REST and socket handshake) is checked at
// the identity provider's introspection endpoint (idp.mjs) and taken until
// it expires, then refused (401, or the handshake's "unauthorized"), as a
// real resource server does; without it any non-empty token passes.
// The control endpoints listen on a port of their own (the one printed), so
// that they stay reachable while the back-end's port is cut off:
//   GET  /__app             { url } of the back-end (REST and socket)
//   GET  /__chunks          per recording: the chunks held (segment, chunk,
//                           bytes, sha256), duplicates received, chunks
//                           refused for their segment, the current segment;
//                           and the totals
//   GET  /__tokens          { accepted, refused, expired }: the bearer
//                           tokens checked so far by verdict ("expired": a
//                           token refused because its life was over)
//   POST /__revoke-tokens   the access tokens taken so far are refused from
//                           now on, though their life is not over, and the
//                           sockets connected with them are dropped: a
//                           back-end that no longer trusts what it checked
//                           before (restarted with new keys, a session
//                           store lost); new tokens are checked as ever
//   POST /__refuse-tokens   { on }: while on, every bearer token is refused
//   GET  /__bearers         every REST request's path and bearer token, in
//                           the order they came
//   GET  /__inputs          every input with its status
//   POST /__inputs          {}: a new active input, as if a client had made
//                           it, for a test that plants the client's queue;
//                           { session_id, status, origin } set those
//   GET  /__spans           every offline-span report received
//   POST /__config          { ackDelayMs }: each ack waits this long, the way
//                           a loaded server answers late
//   POST /__outage          { on }: while on, every connection to the
//                           back-end's port is cut and new ones are dropped,
//                           as a lost network does
//   POST /__freeze          { on }: while on, the back-end takes connections
//                           and requests but answers nothing, as a process
//                           that was stopped does; REST requests, socket
//                           handshakes and socket events wait and are
//                           handled, in the order they came, once it is off
//                           (the sockets' heartbeat still answers, so a
//                           connected socket stays connected)
//   GET  /__frozen          { requests: ["GET /api/…"] }: the REST requests
//                           waiting for the freeze to end
//   /__account, /__hold, /__release, /__held: the signed-in account, below
//   /__lists, /__lists/fail, /__lists/reset: each organisation's templates,
//                           routines, dictionary and shares, below
//   /__refuse, /__silence, /__sessions, /__routines: the recording
//   commands' sessions, routines and failures, below
//   POST /__notes, POST /__presentation: the notes of a session, below
//   /__version-policy, /__update-feed: the version policy and the
//                           software-update feed, below
// With --local <file> it is the local back-end of scripts/run instead of a
// test fixture: local.mjs adds what the application needs beyond the tests
// and keeps the data in that file.
import express from 'express';
import http from 'node:http';
import { createHash, randomUUID } from 'node:crypto';
import { Server } from 'socket.io';

const arg = name => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : undefined; };
const idp = arg('--idp');
const localFile = arg('--local');

const sessions = new Map();
const inputs = new Map();
// recording id -> { chunks: Map<"segment:chunk", {segment, chunk, bytes, sha256}>, duplicates, mismatches }
const recordings = new Map();
const recordingOf = inputID => {
  if (!recordings.has(inputID)) recordings.set(inputID, { chunks: new Map(), duplicates: 0, mismatches: 0 });
  return recordings.get(inputID);
};
// The segment an input takes chunks for now.
const segmentOf = input => input.segment ?? 0;
// Opening an input again starts a new segment; the older ones are closed.
const reopen = input => { input.segment = segmentOf(input) + 1; };
// Told of each newly filed chunk before its ack goes out, so that the local
// back-end has it on disk by the time the client lets go of it.
let chunkFiled = () => {};
const spans = [];
let received = 0;
let duplicates = 0;
let mismatches = 0;
// ORVANE_BACKEND_ACK_DELAY_MS starts it acknowledging slowly (as /__config).
let ackDelayMs = Number(process.env.ORVANE_BACKEND_ACK_DELAY_MS ?? 0);
// access token -> when it expires (ms since 1970), as the identity provider said
const validTokens = new Map();
const tokenChecks = { accepted: 0, refused: 0, expired: 0 };
// Tokens no longer trusted whatever their life, and the switch that refuses all.
const revokedTokens = new Set();
let refusingTokens = false;
const bearers = [];

const id = () => randomUUID().replaceAll('-', '');

// A token is asked about once, at the identity provider's introspection
// endpoint, and then taken until it expires, never after: the way a real
// resource server checks a bearer token.
async function tokenIsValid(token) {
  const verdict = await checkToken(token);
  tokenChecks[verdict] += 1;
  return verdict === 'accepted';
}

async function checkToken(token) {
  if (!token || refusingTokens || revokedTokens.has(token)) return 'refused';
  if (!idp) return 'accepted';
  const known = validTokens.get(token);
  if (known !== undefined) return Date.now() < known ? 'accepted' : 'expired';
  let answer;
  try {
    const reply = await fetch(new URL('/token/introspection', idp), {
      method: 'POST',
      headers: {
        authorization: `Basic ${Buffer.from('orvane-backend:orvane-backend-secret').toString('base64')}`,
        'content-type': 'application/x-www-form-urlencoded',
      },
      body: new URLSearchParams({ token, token_type_hint: 'access_token' }),
    });
    if (!reply.ok) return 'refused';
    answer = await reply.json();
  } catch {
    return 'refused';
  }
  if (answer.active !== true || typeof answer.exp !== 'number') return 'refused';
  const expiresAt = answer.exp * 1000;
  if (Date.now() >= expiresAt) return 'expired';
  validTokens.set(token, expiresAt);
  return 'accepted';
}

const app = express();
const control = express();
// Where the local back-end's routes go: `open` before the token check,
// `api` after it, ahead of the fixture's own routes.
const localRoutes = { open: express.Router(), api: express.Router() };
const sockets = new Set();
// ORVANE_BACKEND_OUTAGE=1 starts it cut off, as a machine that comes up
// without its network.
let outage = process.env.ORVANE_BACKEND_OUTAGE === '1';
let frozen = false;
let thawed = [];
const whenThawed = go => { if (frozen) thawed.push(go); else go(); };
// The REST requests that wait for the thaw, as "<method> <path and query>".
let frozenRequests = [];
app.use((req, res, next) => {
  if (frozen) frozenRequests.push(`${req.method} ${req.originalUrl}`);
  whenThawed(next);
});
app.use(localRoutes.open);

// GET /__api-requests { requests: [{ request, inFlight }] }: every REST
// request in the order it came, as "<method> <path and query>", with the
// number of requests to the same method and path still unanswered when it
// came (a client that waits for each answer before it asks again shows 0).
const apiRequests = [];
const unanswered = new Map();
app.use('/api', (req, res, next) => {
  const key = `${req.method} ${req.originalUrl.split('?')[0]}`;
  apiRequests.push({ request: `${req.method} ${req.originalUrl}`, inFlight: unanswered.get(key) ?? 0 });
  unanswered.set(key, (unanswered.get(key) ?? 0) + 1);
  let settled = false;
  // Counted out as the answer is written, before the client can read it.
  const settle = () => { if (!settled) { settled = true; unanswered.set(key, unanswered.get(key) - 1); } };
  const end = res.end;
  res.end = function (...args) { settle(); return end.apply(this, args); };
  res.on('close', settle);
  next();
});
control.get('/__api-requests', (req, res) => res.json({ requests: apiRequests }));

control.get('/__app', (req, res) => res.json({ url: `http://127.0.0.1:${server.address().port}/` }));
control.post('/__outage', express.json(), (req, res) => {
  outage = req.body?.on === true;
  if (outage) for (const s of sockets) s.destroy();
  res.json({ ok: true, outage });
});
control.post('/__freeze', express.json(), (req, res) => {
  frozen = req.body?.on === true;
  if (!frozen) { const waiting = thawed; thawed = []; frozenRequests = []; for (const go of waiting) go(); }
  res.json({ ok: true, frozen });
});
control.get('/__frozen', (req, res) => res.json({ requests: frozenRequests }));
control.get('/__chunks', (req, res) => {
  const out = {};
  for (const [rec, r] of recordings) {
    out[rec] = {
      chunks: [...r.chunks.values()].sort((a, b) => a.chunk - b.chunk), duplicates: r.duplicates, mismatches: r.mismatches,
      segment: segmentOf(inputs.get(rec) ?? {}),
    };
  }
  res.json({ recordings: out, received, duplicates, mismatches });
});
control.get('/__tokens', (req, res) => res.json(tokenChecks));
control.post('/__revoke-tokens', (req, res) => {
  for (const token of validTokens.keys()) revokedTokens.add(token);
  validTokens.clear();
  let dropped = 0;
  for (const socket of io.sockets.sockets.values()) {
    // Cut as a restart cuts them, so that the clients come back on their own.
    if (revokedTokens.has(socket.handshake.auth?.token)) { socket.conn.close(); dropped += 1; }
  }
  res.json({ ok: true, revoked: revokedTokens.size, dropped });
});
control.post('/__refuse-tokens', express.json(), (req, res) => {
  refusingTokens = req.body?.on === true;
  res.json({ ok: true, refusing: refusingTokens });
});
control.get('/__bearers', (req, res) => res.json(bearers));
control.get('/__inputs', (req, res) => res.json([...inputs.values()]));
control.post('/__inputs', express.json(), (req, res) => {
  const input = { id: id(), session_id: null, content_type: 'audio/mp4', status: 'active', origin: null, ...req.body };
  inputs.set(input.id, input);
  res.status(201).json(input);
});
control.get('/__spans', (req, res) => res.json(spans));
control.post('/__config', express.json(), (req, res) => {
  if (typeof req.body?.ackDelayMs === 'number') ackDelayMs = req.body.ackDelayMs;
  res.json({ ok: true, ackDelayMs });
});

// What the application reads before anyone signs in: the version policy
// (GET /api/client-version-policy, set with POST /__version-policy; every
// version passes until then) and the software-update feed (GET
// /updates/feed.xml, its body and status set with POST /__update-feed
// { body, status }; an empty feed until then).
let versionPolicy = { macos: { minimum: '0.0.0', latest: '0.0.0' }, ios: { minimum: '0.0.0', latest: '0.0.0' } };
let updateFeed = {
  status: 200,
  body: '<?xml version="1.0"?>\n<rss version="2.0" xmlns:orvane="urn:orvane:update-feed:1"><channel><title>Orvane</title></channel></rss>\n',
};
let updateFeedRequests = 0;
control.post('/__version-policy', express.json(), (req, res) => { versionPolicy = req.body; res.json({ ok: true }); });
control.post('/__update-feed', express.json(), (req, res) => {
  updateFeed = { status: 200, ...req.body };
  res.json({ ok: true });
});
control.get('/__update-feed', (req, res) => res.json({ requests: updateFeedRequests }));
app.get('/api/client-version-policy', (req, res) => res.json(versionPolicy));
app.get('/updates/feed.xml', (req, res) => {
  updateFeedRequests += 1;
  res.status(updateFeed.status).type('application/rss+xml').send(updateFeed.body);
});

app.use('/api', async (req, res, next) => {
  const header = req.get('authorization') ?? '';
  const token = header.startsWith('Bearer ') ? header.slice(7) : '';
  bearers.push({ path: req.originalUrl, token });
  if (!(await tokenIsValid(token))) {
    res.status(401).json({ detail: 'Not authenticated' });
    return;
  }
  next();
});
app.use('/api', express.json());
app.use('/api', localRoutes.api);

// The recording commands of the application. POST /__refuse { method, path,
// status, times }: the next `times` (default 1) requests whose method
// matches and whose path matches the regular expression `path` get that
// status, before any route sees them. POST /__silence { on }: while on, the
// back-end answers nothing at all: requests wait unanswered, socket events
// get no ack and no status; turning it off cuts the requests that waited.
// GET /__sessions lists the sessions held (a deleted one is gone); one that a
// routine was applied to names it in applied_routines. POST
// /__routines { routines: [{ id, results }] } says what applying each
// routine answers. The session list reports each session's presentation
// as the detail does (POST /__presentation sets its state); its needs_you
// drives the needs-you filter.
let refusals = [];
let silent = false;
let silenced = [];
const routines = new Map();
control.post('/__refuse', express.json(), (req, res) => {
  refusals.push({ times: 1, ...req.body });
  res.json({ ok: true });
});
control.post('/__silence', express.json(), (req, res) => {
  silent = req.body?.on === true;
  if (!silent) { for (const r of silenced) r.socket.destroy(); silenced = []; }
  res.json({ ok: true, silent });
});
control.get('/__sessions', (req, res) => res.json([...sessions.values()]));
control.post('/__routines', express.json(), (req, res) => {
  routines.clear();
  for (const r of req.body?.routines ?? []) routines.set(r.id, r);
  res.json({ ok: true });
});
app.use('/api', (req, res, next) => {
  if (silent) { silenced.push(req); return; }
  const i = refusals.findIndex(f => f.times > 0 && (f.method ?? req.method).toUpperCase() === req.method
    && new RegExp(f.path).test(req.originalUrl.split('?')[0]));
  if (i < 0) { next(); return; }
  refusals[i].times -= 1;
  res.status(refusals[i].status ?? 500).json({});
});

app.post('/api/sessions', (req, res) => {
  // The entered fields as sent, with the order their keys arrived in.
  const fields = req.body?.fields ?? {};
  const session = { id: id(), title: req.body?.title ?? null, language: req.body?.language ?? null, fields,
    field_order: Object.keys(fields) };
  sessions.set(session.id, session);
  res.status(201).json(session);
});
// Its note counts are those of the detail: a note with text is ready.
const presentationOf = session => session.presentation
  ?? { state: session.state ?? 'recording', needs_you: false, ...noteCounts(session.id) };
// "deleted" = "true" lists the trash; "folder_scope" narrows to "unfiled" or
// one folder id. A row carries the session's folder (named from the account's
// folders of the organisation), date, summary and share flags when it has them.
const inFolderScope = (s, scope) => scope === undefined || scope === 'all'
  || (scope === 'unfiled' ? !s.folder_id : s.folder_id === scope);
app.get('/api/sessions', (req, res) => {
  const needsYou = req.query.needs_you === 'true';
  const source = req.query.deleted === 'true' ? trash : sessions;
  const all = [...source.values()].filter(s => (!needsYou || presentationOf(s).needs_you === true)
    && inFolderScope(s, req.query.folder_scope));
  const offset = Number(req.query.offset ?? 0);
  const limit = Number(req.query.limit ?? 50);
  const org = req.get('x-organisation-id') ?? null;
  const folders = account.folders?.[org] ?? [];
  // A session is public or shared when one of its notes has such a share.
  const sharesOfSession = s => sessionNotes(s.id).flatMap(n => listsOf(org).shares[n.id] ?? []);
  const items = all.slice(offset, offset + limit).map(s => ({
    id: s.id, title: s.title, status: 'active', presentation: presentationOf(s),
    notes: sessionNotes(s.id).map(n => ({ id: n.id, custom_title: n.custom_title ?? null, template_name: null, status: n.status })),
    ...Object.fromEntries(['created_at', 'summary', 'is_public', 'is_shared', 'folder_id'].filter(k => s[k] != null).map(k => [k, s[k]])),
    ...(s.folder_id ? { folder_name: folders.find(f => f.id === s.folder_id)?.name ?? null } : {}),
    ...(sharesOfSession(s).some(x => x.target_type === 'public') ? { is_public: true } : {}),
    ...(sharesOfSession(s).some(x => x.target_type !== 'public') ? { is_shared: true } : {}),
  }));
  res.json({ items, total: all.length, has_more: offset + items.length < all.length });
});
app.post('/api/routines/:id/apply', (req, res) => {
  const routine = routines.get(req.params.id);
  if (!routine || !sessions.has(req.body?.session_id)) { res.status(404).json({ detail: 'Not Found' }); return; }
  const session = sessions.get(req.body.session_id);
  session.applied_routines = [...(session.applied_routines ?? []), routine.id];
  res.json(routine.results ?? []);
});
app.delete('/api/sessions/:id', (req, res) => {
  if (!sessions.delete(req.params.id)) { res.status(404).json({ detail: 'Session not found' }); return; }
  for (const input of inputs.values()) if (input.session_id === req.params.id) input.status = 'cancelled';
  res.status(204).end();
});

app.post('/api/notes/inputs', (req, res) => {
  const body = req.body ?? {};
  if (body.session_id && !sessions.has(body.session_id)) {
    res.status(404).json({ detail: 'Session not found' });
    return;
  }
  const input = {
    id: id(),
    session_id: body.session_id ?? null,
    content_type: body.content_type ?? 'audio/mp4',
    status: 'active',
    origin: body.origin ?? null,
  };
  inputs.set(input.id, input);
  res.status(201).json(input);
});
app.get('/api/notes/inputs/:id/state', (req, res) => {
  const input = inputs.get(req.params.id);
  if (!input) { res.status(404).json({ detail: 'Input not found' }); return; }
  res.json({ input_id: input.id, status: input.status, recoverable_in_seconds: 3600 });
});
const required = ['offline_started_at', 'offline_ended_at', 'offline_duration_ms', 'outcome', 'trigger'];
app.post('/api/notes/inputs/:id/offline-span', (req, res) => {
  if (!inputs.has(req.params.id)) { res.status(404).json({ detail: 'Input not found' }); return; }
  const missing = required.filter(k => req.body?.[k] === undefined);
  if (missing.length) { res.status(422).json({ detail: `missing ${missing.join(', ')}` }); return; }
  spans.push({ input_id: req.params.id, ...req.body });
  res.status(204).end();
});
const inputCommand = status => (req, res) => {
  const input = inputs.get(req.params.id);
  if (!input) { res.status(404).json({ detail: 'Input not found' }); return; }
  if (status === 'active' && input.status === 'paused') reopen(input);
  if (input.status === 'active' || input.status === 'paused') input.status = status;
  io.to(input.id).emit('status', { input_id: input.id, input_status: input.status });
  res.status(204).end();
};
app.post('/api/notes/inputs/:id/pause', inputCommand('paused'));
app.post('/api/notes/inputs/:id/resume', inputCommand('active'));
app.post('/api/notes/inputs/:id/ensure-stream-worker', (req, res) => {
  if (!inputs.has(req.params.id)) { res.status(404).json({ detail: 'Input not found' }); return; }
  res.status(204).end();
});
// What the notes store changes: a session's title, fields and folder, the
// trash, the notes asked of templates, an input's retry and finalization, a
// note's status, generation and deletion, exports, new folders.
//   POST /__store/session { title, fields, inputs: [{ status, transcript }],
//                       notes: [{ status }] }: a session with those inputs
//                       and notes; answers { id, inputs, notes } (the ids)
//   GET  /__store       { sessions, trash, inputs, notes, folders,
//                       requests: [{ method, path, query, body }] }
//   POST /__fail        { method, path, status, times = 1, after = 0 }: of
//                       the requests of that method whose path matches the
//                       regular expression `path`, the first `after` pass
//                       and the next `times` answer that status
// /__hold and /__release hold these routes' answers back too.
const trash = new Map();
const notes = new Map();
const storeRequests = [];
let failures = [];
// A deleted session leaves `sessions` for the trash, from which a restore
// brings it back.
const forgetSession = sessions.delete.bind(sessions);
sessions.delete = key => {
  if (sessions.has(key)) trash.set(key, sessions.get(key));
  return forgetSession(key);
};
control.post('/__store/session', express.json(), (req, res) => {
  const { inputs: planted = [], notes: asked = [], ...given } = req.body ?? {};
  const session = { id: id(), title: null, language: null, fields: {}, folder_id: null, ...given };
  sessions.set(session.id, session);
  const made = { id: session.id, inputs: [], notes: [] };
  for (const i of planted) {
    const input = { id: id(), session_id: session.id, content_type: 'audio/mp4', status: 'completed', origin: null, ...i };
    inputs.set(input.id, input);
    made.inputs.push(input.id);
  }
  for (const n of asked) {
    const note = { id: id(), session_id: session.id, user_template_id: null, status: 'finalized', ...n };
    notes.set(note.id, note);
    made.notes.push(note.id);
  }
  res.status(201).json(made);
});
// POST /__store/sessions { count, title, ...fields }: `count` sessions titled
// "<title> <n>" (n from 1), each with the other fields; answers { ids }.
control.post('/__store/sessions', express.json(), (req, res) => {
  const { count = 0, title = 'Møte', ...given } = req.body ?? {};
  const ids = [];
  for (let n = 1; n <= count; n += 1) {
    const session = { id: id(), title: `${title} ${n}`, language: null, fields: {}, folder_id: null, ...given };
    sessions.set(session.id, session);
    ids.push(session.id);
  }
  res.status(201).json({ ids });
});
control.get('/__store', (req, res) => res.json({
  sessions: [...sessions.values()], trash: [...trash.values()], inputs: [...inputs.values()], notes: [...notes.values()],
  folders: account.folders, requests: storeRequests,
}));
control.post('/__fail', express.json(), (req, res) => {
  failures.push({ times: 1, ...req.body });
  res.json({ ok: true });
});
app.use('/api', async (req, res, next) => {
  const path = req.originalUrl.split('?')[0];
  storeRequests.push({ method: req.method, path, query: req.query, body: req.body ?? null });
  const org = req.get('x-organisation-id') ?? null;
  if (holds.some(h => h.path === path && h.org === org)) await new Promise(resolve => heldAnswers.push(resolve));
  const failure = failures.find(f => f.times > 0 && f.method === req.method && new RegExp(f.path).test(path));
  if (!failure) { next(); return; }
  if (failure.after > 0) { failure.after -= 1; next(); return; }
  failure.times -= 1;
  res.status(failure.status ?? 500).json({ detail: failure.detail ?? 'Tjenesten kunne ikke fullføre forespørselen.' });
});
const known = (map, what) => (req, res, next) => {
  req.item = map.get(req.params.id);
  if (req.item) next(); else res.status(404).json({ detail: `${what} not found` });
};
const sessionNotes = id => [...notes.values()].filter(n => n.session_id === id);
function noteCounts(sessionID) {
  const list = sessionNotes(sessionID);
  return { ready_notes: list.filter(n => (n.draft_content ?? '').trim() !== '').length, total_notes: list.length };
}
app.get('/api/sessions/:id', known(sessions, 'Session'), (req, res) => {
  res.json({
    fields: {},
    ...req.item,
    notes: sessionNotes(req.item.id),
    presentation: req.item.presentation
      ?? { state: req.item.state ?? null, needs_you: false, ...noteCounts(req.item.id) },
  });
});
app.patch('/api/sessions/:id', known(sessions, 'Session'), (req, res) => {
  const body = req.body ?? {};
  if (typeof body.title === 'string') req.item.title = body.title;
  if (body.fields) req.item.fields = { ...req.item.fields, ...body.fields };
  if (body.folder_id !== undefined) req.item.folder_id = body.folder_id;
  res.status(204).end();
});
app.post('/api/sessions/:id/restore', known(trash, 'Session'), (req, res) => {
  trash.delete(req.item.id);
  sessions.set(req.item.id, req.item);
  res.status(204).end();
});
// GET /__attaches { <session id>: { <template id>: n } }: how often each
// template was attached to each session, so a test sees a second attach.
const attaches = {};
control.get('/__attaches', (req, res) => res.json(attaches));
app.post('/api/sessions/:id/notes', known(sessions, 'Session'), (req, res) => {
  const perSession = (attaches[req.item.id] ??= {});
  const template = req.body?.user_template_id ?? '';
  perSession[template] = (perSession[template] ?? 0) + 1;
  const note = { id: id(), session_id: req.item.id, user_template_id: req.body?.user_template_id ?? null, status: 'queued',
    generation_mode: req.body?.generation_mode ?? null };
  notes.set(note.id, note);
  res.status(201).json(note);
});
app.get('/api/notes/inputs', (req, res) => res.json([...inputs.values()].filter(i => i.session_id === req.query.session_id)));
app.get('/api/notes/inputs/:id/transcripts', known(inputs, 'Input'), (req, res) => res.json(req.item.transcript ?? []));
app.get('/api/notes/inputs/:id/download-url', known(inputs, 'Input'), (req, res) => {
  const disposition = req.query.disposition ? `?disposition=${req.query.disposition}` : '';
  // A planted input's `audio_url` points at a storage peer that really serves it.
  res.json({ url: req.item.audio_url ?? `https://audio.orvane.example/${req.item.id}.m4a${disposition}`, expires_in: 3600 });
});
const inputBecomes = status => [known(inputs, 'Input'), (req, res) => { req.item.status = status; res.status(204).end(); }];
app.post('/api/notes/inputs/:id/retry', ...inputBecomes('processing'));
app.post('/api/notes/inputs/:id/finalize', ...inputBecomes('finalizing'));
app.post('/api/notes/:id/generate', known(notes, 'Note'), (req, res) => { req.item.status = 'generating'; res.status(202).json({}); });
app.patch('/api/notes/:id', known(notes, 'Note'), (req, res) => { req.item.status = req.body?.status; res.status(204).end(); });
app.delete('/api/notes/:id', known(notes, 'Note'), (req, res) => { notes.delete(req.item.id); res.status(204).end(); });
// A note with content comes as a real one-page PDF of its text (citation
// markup dropped), which a PDF reader can take apart; any other as a stub.
const pdfDocument = text => {
  const escape = line => line.replace(/[\\()]/g, c => `\\${c}`);
  const lines = text.replace(/<[^>]*>/g, '').split('\n').slice(0, 50);
  const content = `BT /F1 11 Tf 50 800 Td 14 TL ${lines.map(l => `(${escape(l)}) Tj T*`).join(' ')} ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${Buffer.byteLength(content, 'latin1')} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  let body = '%PDF-1.4\n';
  const offsets = objects.map((object, n) => {
    const at = Buffer.byteLength(body, 'latin1');
    body += `${n + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(body, 'latin1');
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  body += offsets.map(at => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
};
const pdf = (req, res) => res.type('application/pdf').send((req.item?.draft_content ?? '').trim() !== ''
  ? pdfDocument(req.item.draft_content) : Buffer.from(`%PDF-1.4 ${req.params.id}`));
app.get('/api/notes/:id/export-pdf', known(notes, 'Note'), pdf);
app.get('/api/notes/shared/:id/export-pdf', pdf);
// A folder name the organisation already has is a conflict, as at the
// real back-end.
const orgFolders = req => account.folders?.[req.get('x-organisation-id') ?? null] ?? [];
const setOrgFolders = (req, folders) => { account.folders = { ...account.folders, [req.get('x-organisation-id') ?? null]: folders }; };
const nameTaken = (req, name, except) => orgFolders(req).some(f => f.name === name && f.id !== except);
app.post('/api/folders', (req, res) => {
  if (nameTaken(req, req.body?.name)) { res.status(409).json({ detail: 'Folder name already exists' }); return; }
  const folder = { id: id(), name: req.body?.name, note_count: 0 };
  setOrgFolders(req, [...orgFolders(req), folder]);
  res.status(201).json(folder);
});
app.patch('/api/folders/:id', (req, res) => {
  const folder = orgFolders(req).find(f => f.id === req.params.id);
  if (!folder) { res.status(404).json({ detail: 'Folder not found' }); return; }
  if (nameTaken(req, req.body?.name, folder.id)) { res.status(409).json({ detail: 'Folder name already exists' }); return; }
  folder.name = req.body?.name;
  res.json(folder);
});
app.delete('/api/folders/:id', (req, res) => {
  const folders = orgFolders(req);
  if (!folders.some(f => f.id === req.params.id)) { res.status(404).json({ detail: 'Folder not found' }); return; }
  setOrgFolders(req, folders.filter(f => f.id !== req.params.id));
  for (const s of sessions.values()) if (s.folder_id === req.params.id) s.folder_id = null;
  res.status(204).end();
});

// The signed-in account. POST /__account { user, organisations, folders:
// { <org id>: [...] }, fail: { me, organisations } } sets what GET
// /api/users/me, GET /api/organisations and GET /api/folders (of the
// organisation in "X-Organisation-ID") answer; a fail entry is the HTTP status
// answered instead. GET /__account counts the requests of each. POST /__hold
// { path, org } keeps that route's answers for that organisation back until
// POST /__release; GET /__held counts the requests kept waiting.
let account = { user: { id: 'user-1', email: 'tester@orvane.example', name: 'Test User' }, organisations: [], folders: {}, fail: {} };
const asked = { me: 0, organisations: 0, folders: 0 };
let holds = [];
let heldAnswers = [];
control.post('/__account', express.json(), (req, res) => {
  account = { ...account, folders: {}, fail: {}, ...req.body };
  res.json({ ok: true });
});
control.get('/__account', (req, res) => res.json({ asked }));
control.post('/__hold', express.json(), (req, res) => {
  holds.push({ path: req.body?.path, org: req.body?.org ?? null });
  res.json({ ok: true });
});
control.post('/__release', (req, res) => {
  holds = [];
  const waiting = heldAnswers;
  heldAnswers = [];
  for (const release of waiting) release();
  res.json({ ok: true, released: waiting.length });
});
control.get('/__held', (req, res) => res.json({ held: heldAnswers.length }));
const accountAnswer = (name, path, answer) => async (req, res) => {
  asked[name] += 1;
  const org = req.get('x-organisation-id') ?? null;
  if (holds.some(h => h.path === path && h.org === org)) await new Promise(resolve => heldAnswers.push(resolve));
  const status = account.fail?.[name];
  if (status) { res.status(status).json({}); return; }
  res.json(answer(org));
};
app.get('/api/users/me', accountAnswer('me', '/api/users/me', () => account.user));
app.get('/api/organisations', accountAnswer('organisations', '/api/organisations', () => account.organisations));
app.get('/api/folders', accountAnswer('folders', '/api/folders', org => account.folders?.[org] ?? []));

// Each organisation's templates, routines, dictionary and shares, kept per
// "X-Organisation-ID" and changed by the requests as the back-end would.
//   POST /__lists        { org, userTemplates, library, routines, entries,
//                        packs, shares: { <note id>: [...] }, policy, targets,
//                        sharedWithMe }: what that organisation holds (a list
//                        not given is empty)
//   GET  /__lists        what each organisation holds now, and every request
//                        these routes received { method, path, org, body }
//   POST /__lists/fail   { method, path, status, times = 1 }: the next `times`
//                        such requests answer that status
//   POST /__lists/unfail { method, path }: such requests answer again
//   POST /__lists/reset  forgets every organisation, request and failure
// /__hold and /__release hold these routes' answers back too.
const emptyLists = () => ({
  userTemplates: [], library: [], routines: [], entries: [], packs: [], shares: {}, targets: [], sharedWithMe: [],
  policy: { allow_public_links: true, allow_external_email: false, allow_internal_sharing: true, default_internal_permission: 'view_note' },
});
let lists = new Map();
let listRequests = [];
let listFailures = [];
const listsOf = org => { if (!lists.has(org)) lists.set(org, emptyLists()); return lists.get(org); };
control.post('/__lists', express.json({ limit: '10mb' }), (req, res) => {
  const { org = null, ...given } = req.body ?? {};
  lists.set(org, { ...emptyLists(), ...given });
  res.json({ ok: true });
});
control.get('/__lists', (req, res) => res.json({ orgs: Object.fromEntries(lists), requests: listRequests }));
control.post('/__lists/fail', express.json(), (req, res) => {
  listFailures.push({ times: 1, ...req.body });
  res.json({ ok: true });
});
control.post('/__lists/unfail', express.json(), (req, res) => {
  listFailures = listFailures.filter(f => !(f.method === req.body?.method && f.path === req.body?.path));
  res.json({ ok: true });
});
control.post('/__lists/reset', (req, res) => {
  lists = new Map();
  listRequests = [];
  listFailures = [];
  res.json({ ok: true });
});
const listPaths = [
  /^\/api\/user-templates(\/[^/]+)?$/, /^\/api\/template-library(\/[^/]+\/add)?$/, /^\/api\/routines(\/[^/]+)?$/,
  /^\/api\/dictionary\//, /^\/api\/notes\/[^/]+\/shares(\/[^/]+)?$/, /^\/api\/organisations\/current\/settings\/sharing$/,
  /^\/api\/org\/share-targets$/, /^\/api\/notes\/shared-with-me$/, /^\/api\/notes\/shared\/[^/]+$/,
];
app.use('/api', async (req, res, next) => {
  const path = req.originalUrl.split('?')[0];
  if (!listPaths.some(p => p.test(path))) { next(); return; }
  const org = req.get('x-organisation-id') ?? null;
  listRequests.push({ method: req.method, path, org, body: req.body ?? null });
  if (holds.some(h => h.path === path && h.org === org)) await new Promise(resolve => heldAnswers.push(resolve));
  const failure = listFailures.find(f => f.times > 0 && f.method === req.method && f.path === path);
  if (failure) { failure.times -= 1; res.status(failure.status).json({ detail: failure.detail ?? 'Tjenesten kunne ikke fullføre forespørselen.' }); return; }
  req.lists = listsOf(org);
  next();
});
const found = (res, item, what) => { if (!item) res.status(404).json({ detail: `${what} not found` }); return item; };
const pick = (body, keys) => Object.fromEntries(keys.filter(k => body?.[k] !== undefined).map(k => [k, body[k]]));

app.get('/api/user-templates', (req, res) => res.json(req.lists.userTemplates));
app.patch('/api/user-templates/:id', (req, res) => {
  const t = found(res, req.lists.userTemplates.find(t => t.id === req.params.id), 'Template');
  if (t) res.json(Object.assign(t, pick(req.body, ['is_favorite'])));
});
app.get('/api/template-library', (req, res) => res.json(req.lists.library));
app.post('/api/template-library/:id/add', (req, res) => {
  const l = found(res, req.lists.library.find(l => l.id === req.params.id), 'Library template');
  if (!l) return;
  l.is_in_collection = true;
  const t = { id: id(), name: l.name, accepted_input_types: l.accepted_input_types ?? null, is_favorite: false, use_count: 0 };
  req.lists.userTemplates.push(t);
  res.status(201).json(t);
});

app.get('/api/routines', (req, res) => res.json(req.lists.routines));
app.post('/api/routines', (req, res) => {
  const r = { id: id(), name: req.body?.name, actions: req.body?.actions ?? [] };
  req.lists.routines.push(r);
  res.status(201).json(r);
});
app.patch('/api/routines/:id', (req, res) => {
  const r = found(res, req.lists.routines.find(r => r.id === req.params.id), 'Routine');
  if (r) res.json(Object.assign(r, pick(req.body, ['name', 'actions'])));
});
app.delete('/api/routines/:id', (req, res) => {
  const at = req.lists.routines.findIndex(r => r.id === req.params.id);
  if (!found(res, at >= 0, 'Routine')) return;
  req.lists.routines.splice(at, 1);
  res.status(204).end();
});

const entryKeys = ['original', 'replacement', 'case_sensitive', 'is_enabled'];
app.get('/api/dictionary/entries', (req, res) => res.json(req.lists.entries));
app.post('/api/dictionary/entries', (req, res) => {
  const e = { id: id(), entry_type: req.body?.entry_type, is_enabled: true, source: 'manual', ...pick(req.body, entryKeys) };
  req.lists.entries.push(e);
  res.status(201).json(e);
});
app.patch('/api/dictionary/entries/:id', (req, res) => {
  const e = found(res, req.lists.entries.find(e => e.id === req.params.id), 'Entry');
  if (e) res.json(Object.assign(e, pick(req.body, entryKeys), { updated_at: new Date().toISOString() }));
});
app.delete('/api/dictionary/entries/:id', (req, res) => {
  const at = req.lists.entries.findIndex(e => e.id === req.params.id);
  if (!found(res, at >= 0, 'Entry')) return;
  req.lists.entries.splice(at, 1);
  res.status(204).end();
});
app.post('/api/dictionary/import', (req, res) => {
  const counts = { imported: 0, skipped: 0, rejected: 0 };
  for (const x of Array.isArray(req.body) ? req.body : []) {
    if (!x?.original || (x.type === 'correction' && !x.replacement)) counts.rejected += 1;
    else if (req.lists.entries.some(e => e.original === x.original)) counts.skipped += 1;
    else {
      counts.imported += 1;
      req.lists.entries.push({ id: id(), entry_type: x.type, original: x.original, replacement: x.replacement ?? null,
        case_sensitive: x.caseSensitive === true, is_enabled: x.isEnabled !== false, source: 'import' });
    }
  }
  res.json(counts);
});
app.get('/api/dictionary/export', (req, res) => res.type('application/json').send(JSON.stringify(req.lists.entries.map(e => ({
  type: e.entry_type, original: e.original, replacement: e.replacement ?? null, caseSensitive: e.case_sensitive === true,
  isEnabled: e.is_enabled !== false,
})))));
app.get('/api/dictionary/packs', (req, res) => res.json(req.lists.packs));
const subscribe = value => (req, res) => {
  const p = found(res, req.lists.packs.find(p => p.id === req.params.id), 'Pack');
  if (p) { p.is_subscribed = value; res.status(204).end(); }
};
app.post('/api/dictionary/packs/:id/activate', subscribe(true));
app.delete('/api/dictionary/packs/:id', subscribe(false));

const sharesOf = req => (req.lists.shares[req.params.note] ??= []);
app.get('/api/notes/shared-with-me', (req, res) => {
  const offset = Number(req.query.offset ?? 0);
  const limit = Number(req.query.limit ?? 100);
  res.json({ items: req.lists.sharedWithMe.slice(offset, offset + limit), total: req.lists.sharedWithMe.length });
});
app.get('/api/notes/shared/:note', (req, res) => {
  const n = found(res, req.lists.sharedWithMe.find(n => n.note_id === req.params.note), 'Shared note');
  if (n) res.json({ ...n, content: n.content ?? `# ${n.note_title ?? ''}`, session_notes: [] });
});
app.get('/api/notes/:note/shares', (req, res) => res.json(sharesOf(req)));
app.post('/api/notes/:note/shares', (req, res) => {
  const type = req.body?.target_type;
  const target = req.lists.targets.find(t => t.id === req.body?.target_id);
  const s = { id: id(), target_type: type, target_id: req.body?.target_id ?? null, target_name: target?.name ?? null,
    token: type === 'public' ? id() : null, expires_at: null,
    permission: req.body?.permission ?? req.lists.policy.default_internal_permission };
  sharesOf(req).push(s);
  res.status(201).json(s);
});
app.patch('/api/notes/:note/shares/:share', (req, res) => {
  const s = found(res, sharesOf(req).find(s => s.id === req.params.share), 'Share');
  if (s) res.json(Object.assign(s, pick(req.body, ['expires_at', 'permission'])));
});
app.delete('/api/notes/:note/shares/:share', (req, res) => {
  const shares = sharesOf(req);
  const at = shares.findIndex(s => s.id === req.params.share);
  if (!found(res, at >= 0, 'Share')) return;
  shares.splice(at, 1);
  res.status(204).end();
});
app.get('/api/organisations/current/settings/sharing', (req, res) => res.json(req.lists.policy));
// People and groups are found by name or by address, as the service finds them.
app.get('/api/org/share-targets', (req, res) => {
  const q = String(req.query.q ?? '').toLowerCase();
  res.json({ targets: req.lists.targets.filter(t => [t.name, t.email ?? ''].some(text => text.toLowerCase().includes(q))) });
});

// The notes of a session, as local delivery reads them. POST /__notes
// { session_id, id?, custom_title?, user_template_id?, status?, draft_content } adds a
// note to the session (made if unknown) or, for a known id, replaces its text, the
// way the note generator fills and rewrites a note; it answers the note.
// POST /__notes/delete { id } removes a note, as its generator's redo does.
// POST /__presentation { session_id, state } sets the session's presentation
// state. GET /api/sessions/:id (above) answers the session with its notes in
// the order they were added; GET /api/notes/:id answers one note.
control.post('/__notes', express.json(), (req, res) => {
  const body = req.body ?? {};
  if (!sessions.has(body.session_id)) sessions.set(body.session_id, { id: body.session_id, title: null, language: null });
  const known = notes.get(body.id);
  const note = {
    id: body.id ?? id(),
    session_id: body.session_id,
    custom_title: body.custom_title ?? null,
    user_template_id: body.user_template_id ?? null,
    status: 'draft',
    ...(known ?? {}),
    ...(body.status ? { status: body.status } : {}),
    draft_content: body.draft_content ?? '',
  };
  notes.set(note.id, note);
  res.json(note);
});
control.post('/__notes/delete', express.json(), (req, res) => {
  res.json({ deleted: notes.delete(req.body?.id) });
});
control.post('/__presentation', express.json(), (req, res) => {
  const session = sessions.get(req.body?.session_id);
  if (!session) { res.status(404).json({ detail: 'Session not found' }); return; }
  session.state = req.body.state ?? null;
  res.json({ ok: true });
});
app.get('/api/notes/:id', (req, res) => {
  const note = notes.get(req.params.id);
  if (!note || !sessions.has(note.session_id)) { res.status(404).json({ detail: 'Note not found' }); return; }
  res.json(note);
});

app.use('/api', (req, res) => res.status(404).json({ detail: 'Not Found' }));

const server = http.createServer(app);
server.on('connection', s => {
  if (outage) { s.destroy(); return; }
  sockets.add(s);
  s.on('close', () => sockets.delete(s));
});
const io = new Server(server, { maxHttpBufferSize: 1e8 });

io.use((socket, next) => whenThawed(next));
io.use(async (socket, next) => {
  if (await tokenIsValid(socket.handshake.auth?.token)) return next();
  const err = new Error('unauthorized');
  err.data = { code: 'unauthorized' };
  next(err);
});

const pushStatus = (socket, input) => {
  const payload = { input_id: input.id, input_status: input.status };
  io.to(input.id).except(socket.id).emit('status', payload);
  socket.emit('status', payload);
};

io.on('connection', socket => {
  const joined = new Set();
  const refuse = message => socket.emit('error', { message });
  socket.use((packet, next) => whenThawed(next));

  socket.on('join', item => {
    const input = inputs.get(item?.recording_id);
    if (!input) { refuse('unknown recording'); return; }
    joined.add(input.id);
    socket.join(input.id);
  });

  socket.on('audio_chunk', item => {
    if (silent) return;
    received += 1;
    const input = inputs.get(item?.recording_id);
    if (!input || !joined.has(input.id)) { refuse('join the recording first'); return; }
    if (input.status !== 'active' && input.status !== 'paused') { refuse(`recording is ${input.status}`); return; }
    const segment = Number(item.segment_number);
    const chunk = Number(item.chunk_num);
    const audio = item.audio;
    if (!Number.isInteger(segment) || !Number.isInteger(chunk) || !Buffer.isBuffer(audio)) {
      refuse('malformed audio_chunk');
      return;
    }
    const rec = recordingOf(input.id);
    const key = `${segment}:${chunk}`;
    const sha256 = createHash('sha256').update(audio).digest('hex');
    const current = segmentOf(input);
    let ack = { recording_id: input.id, chunk_num: chunk, segment_number: segment, stored: true };
    if (segment !== current) {
      rec.mismatches += 1;
      mismatches += 1;
      ack = {
        ...ack, stored: rec.chunks.get(key)?.sha256 === sha256, segment_mismatch: true, server_current_segment: current,
        segment_finalized: segment < current,
      };
    } else if (rec.chunks.has(key)) {
      rec.duplicates += 1;
      duplicates += 1;
    } else {
      rec.chunks.set(key, { segment, chunk, bytes: audio.length, sha256 });
      chunkFiled(input, { segment, chunk, durationMs: Number(item.duration_ms) || 0, audio });
    }
    if (ackDelayMs > 0) setTimeout(() => socket.connected && socket.emit('ack', ack), ackDelayMs);
    else socket.emit('ack', ack);
  });

  const command = (name, status) => item => {
    if (silent) return;
    const input = inputs.get(item?.recording_id);
    if (!input) { refuse('unknown recording'); return; }
    const open = input.status === 'active' || input.status === 'paused';
    if (name === 'resume' && input.status === 'paused') reopen(input);
    if (open) input.status = status;
    if (name === 'stop' && typeof item.user_notes === 'string') input.user_notes = item.user_notes;
    pushStatus(socket, input);
  };
  socket.on('stop', command('stop', 'processing'));
  socket.on('pause', command('pause', 'paused'));
  socket.on('resume', command('resume', 'active'));
});

if (localFile) {
  const { attachLocalBackend } = await import('./local.mjs');
  attachLocalBackend({
    file: localFile, routes: localRoutes, io, sessions, inputs, notes, trash, id, recordingOf,
    onChunkFiled: keep => { chunkFiled = keep; },
    get account() { return account; }, listsOf,
  });
}

const controlServer = http.createServer(control);
server.listen(0, '127.0.0.1', () => {
  controlServer.listen(Number(process.env.PORT ?? 0), '127.0.0.1', () => {
    console.log(`listening ${controlServer.address().port}`);
  });
});
process.on('SIGTERM', () => {
  io.close();
  for (const s of sockets) s.destroy();
  controlServer.close();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 500);
});
