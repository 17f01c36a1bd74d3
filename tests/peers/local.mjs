// The local back-end of scripts/run: what server.mjs becomes with --local
// <file>. It is a development and test fixture, not a product: it listens on
// loopback only (server.mjs binds 127.0.0.1), knows one test account and one
// organisation, keeps everything in one JSON file, and turns a stopped
// recording into a finished session with a short generated note and a
// transcript of fixed sample text. It recognises no speech.
//
// server.mjs keeps the routes the tests rely on; this module adds the ones
// the application needs beyond them and answers a few of them more fully
// (the session list and detail, a note's generation), ahead of server.mjs's.
import express from 'express';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const organisation = { id: 'org-local', name: 'Lokalt kontor', slug: 'lokalt', role: 'owner' };
export const user = { id: 'user-local', email: 'tester@orvane.example', name: 'Test User' };

// How long the pretend transcription and note generation take after a stop.
const processingMs = 1500;

const sampleTranscript = [
  'Velkommen til møtet. I dag går vi gjennom status for prosjektet.',
  'Leveransen er i rute, og testene kjører grønt på alle maskiner.',
  'Neste steg er å samle tilbakemeldinger fra brukerne før fredag.',
  'Vi avslutter her og tar et nytt møte om to uker.',
];

// The version policy of the local back-end: every version passes.
const versionPolicy = { macos: { minimum: '0.0.0', latest: '0.0.0' }, ios: { minimum: '0.0.0', latest: '0.0.0' } };

export function attachLocalBackend(backend) {
  const { routes, io, sessions, inputs, notes, trash, id } = backend;
  const audio = new Map(); // input id -> Map<"segment:chunk", { segment, chunk, durationMs, bytes }>
  const audioFolder = join(dirname(backend.file), 'audio');

  // The data file: read once at the start, written after every change.
  const load = () => {
    if (!existsSync(backend.file)) return;
    const saved = JSON.parse(readFileSync(backend.file, 'utf8'));
    for (const [map, rows] of [[sessions, saved.sessions], [inputs, saved.inputs], [notes, saved.notes], [trash, saved.trash]]) {
      for (const row of rows ?? []) map.set(row.id, row);
    }
    if (saved.folders) backend.account.folders = saved.folders;
    for (const [org, lists] of Object.entries(saved.lists ?? {})) Object.assign(backend.listsOf(org), lists);
  };
  let saveTimer;
  const saveNow = () => {
    clearTimeout(saveTimer);
    saveTimer = undefined;
    const data = {
      sessions: [...sessions.values()], trash: [...trash.values()], inputs: [...inputs.values()], notes: [...notes.values()],
      folders: backend.account.folders, lists: { [organisation.id]: backend.listsOf(organisation.id) },
    };
    mkdirSync(dirname(backend.file), { recursive: true });
    const temporary = `${backend.file}.tmp`;
    writeFileSync(temporary, JSON.stringify(data, null, 1));
    renameSync(temporary, backend.file);
  };
  const save = () => { saveTimer ??= setTimeout(saveNow, 200); };
  process.on('SIGTERM', () => { if (saveTimer) saveNow(); });
  process.on('SIGINT', () => { if (saveTimer) saveNow(); process.exit(0); });

  // A first start finds a small template library to add from.
  if (!existsSync(backend.file)) {
    backend.listsOf(organisation.id).library = [
      { id: id(), name: 'Møtereferat', description: 'Beslutninger og oppfølgingspunkter fra et møte', category: 'møter',
        slug: 'moetereferat', is_in_collection: false, accepted_input_types: ['recording'] },
      { id: id(), name: 'Kort sammendrag', description: 'Hovedpunktene i noen få setninger', category: 'generelt',
        slug: 'kort-sammendrag', is_in_collection: false, accepted_input_types: ['recording'] },
    ];
  }
  load();
  backend.account.user = user;
  backend.account.organisations = [organisation];
  backend.account.folders ??= {};
  backend.account.folders[organisation.id] ??= [];

  const now = () => new Date().toISOString();
  const folders = () => backend.account.folders[organisation.id] ?? [];
  const sessionNotes = sessionID => [...notes.values()].filter(n => n.session_id === sessionID);
  const sessionInputs = sessionID => [...inputs.values()].filter(i => i.session_id === sessionID);
  const ready = list => list.filter(n => (n.draft_content ?? '').trim() !== '').length;
  const presentation = s => {
    const list = sessionNotes(s.id);
    return { state: s.state ?? 'recording', needs_you: false, ready_notes: ready(list), total_notes: list.length };
  };
  const status = s => ({ ready: 'done', transcribing: 'processing', generating: 'processing' })[s.state] ?? 'recording';
  const listItem = s => {
    const primary = sessionInputs(s.id)[0];
    return {
      id: s.id, title: s.title ?? null, summary: null, status: status(s), created_at: s.created_at ?? null,
      folder_id: s.folder_id ?? null, folder_name: folders().find(f => f.id === s.folder_id)?.name ?? null,
      notes: sessionNotes(s.id).map(n => ({ id: n.id, custom_title: n.custom_title ?? null, template_name: null, status: n.status })),
      is_shared: false, is_public: false,
      primary_input: primary ? {
        id: primary.id, status: primary.status, source_type: 'recording', content_type: primary.content_type,
        source_kind: 'recording', origin: primary.origin ?? null, created_at: primary.created_at ?? null,
        completed_at: primary.completed_at ?? null, total_duration_ms: primary.total_duration_ms ?? null,
      } : undefined,
      presentation: presentation(s),
    };
  };

  routes.open.get('/api/client-version-policy', (req, res) => res.json(versionPolicy));
  // The recorded audio, at the address the download-url answer gives.
  routes.open.get('/local-audio/:input', (req, res) => {
    const file = join(audioFolder, `${req.params.input.replace(/[^0-9a-f]/g, '')}.m4a`);
    if (!existsSync(file)) { res.status(404).end(); return; }
    if (req.query.disposition === 'attachment') res.attachment('opptak.m4a');
    res.type('audio/mp4').sendFile(file);
  });

  const api = routes.api;
  // Every change reaches the data file.
  api.use((req, res, next) => {
    if (req.method !== 'GET') res.on('finish', save);
    next();
  });

  api.post('/sessions', (req, res) => {
    const session = {
      id: id(), title: req.body?.title ?? null, language: req.body?.language ?? null, fields: {}, folder_id: null,
      created_at: now(), state: 'recording',
    };
    sessions.set(session.id, session);
    res.status(201).json({ id: session.id, title: session.title, language: session.language });
  });
  api.get('/sessions', (req, res) => {
    const scope = String(req.query.folder_scope ?? 'all');
    const from = req.query.deleted === 'true' ? trash : sessions;
    const all = [...from.values()]
      .filter(s => scope === 'all' || (scope === 'unfiled' ? !s.folder_id : s.folder_id === scope))
      .filter(s => req.query.needs_you !== 'true' || presentation(s).needs_you)
      .sort((a, b) => String(b.created_at ?? '').localeCompare(String(a.created_at ?? '')));
    const offset = Number(req.query.offset ?? 0);
    const limit = Number(req.query.limit ?? 50);
    const items = all.slice(offset, offset + limit).map(listItem);
    res.json({ items, total: all.length, has_more: offset + items.length < all.length });
  });
  api.get('/sessions/:id', (req, res) => {
    const s = sessions.get(req.params.id);
    if (!s) { res.status(404).json({ detail: 'Session not found' }); return; }
    res.json({ ...listItem(s), fields: s.fields ?? {}, notes: sessionNotes(s.id), presentation: presentation(s) });
  });
  api.patch('/sessions/:session/notes/:note', (req, res) => {
    const note = notes.get(req.params.note);
    if (!note || note.session_id !== req.params.session) { res.status(404).json({ detail: 'Note not found' }); return; }
    if (typeof req.body?.custom_title === 'string') note.custom_title = req.body.custom_title;
    res.status(204).end();
  });
  api.patch('/folders/:id', (req, res) => {
    const folder = folders().find(f => f.id === req.params.id);
    if (!folder) { res.status(404).json({ detail: 'Folder not found' }); return; }
    if (typeof req.body?.name === 'string') folder.name = req.body.name;
    res.json(folder);
  });
  api.delete('/folders/:id', (req, res) => {
    const list = folders();
    const at = list.findIndex(f => f.id === req.params.id);
    if (at < 0) { res.status(404).json({ detail: 'Folder not found' }); return; }
    list.splice(at, 1);
    for (const s of sessions.values()) if (s.folder_id === req.params.id) s.folder_id = null;
    res.status(204).end();
  });
  api.get('/folders', (req, res) => res.json(folders().map(f => ({
    ...f, note_count: [...sessions.values()].filter(s => s.folder_id === f.id).length,
  }))));
  api.get('/notes/inputs/:id/download-url', (req, res) => {
    if (!inputs.has(req.params.id)) { res.status(404).json({ detail: 'Input not found' }); return; }
    const disposition = req.query.disposition ? `?disposition=${req.query.disposition}` : '';
    res.json({ url: `${req.protocol}://${req.get('host')}/local-audio/${req.params.id}${disposition}`, expires_in: 3600 });
  });
  // A note asked of a template, or asked again, is written at once.
  api.post('/sessions/:id/notes', (req, res) => {
    const s = sessions.get(req.params.id);
    if (!s) { res.status(404).json({ detail: 'Session not found' }); return; }
    const note = generatedNote(s, req.body?.user_template_id ?? null);
    res.status(201).json(note);
  });
  api.post('/notes/:id/generate', (req, res) => {
    const note = notes.get(req.params.id);
    const s = note && sessions.get(note.session_id);
    if (!s) { res.status(404).json({ detail: 'Note not found' }); return; }
    Object.assign(note, { draft_content: noteText(s), status: 'finalized' });
    res.status(202).json({});
  });

  // The transcript and note of a session whose recording has stopped.
  const durationOf = inputID => [...(audio.get(inputID)?.values() ?? [])].reduce((sum, c) => sum + c.durationMs, 0);
  const transcriptFor = durationMs => {
    const step = Math.max(1000, Math.floor(durationMs / sampleTranscript.length));
    return sampleTranscript.map((text, n) => ({
      id: id(), text, start_time_ms: n * step, end_time_ms: (n + 1) * step, speaker: 'Taler 1',
    }));
  };
  const noteText = s => {
    const seconds = Math.round(sessionInputs(s.id).reduce((sum, i) => sum + (i.total_duration_ms ?? 0), 0) / 1000);
    return [
      `# ${s.title ?? 'Opptak'}`,
      '',
      `Et opptak på ${seconds} sekunder. Den lokale back-enden gjenkjenner ikke tale, så notatet bygger på en fast eksempeltekst.`,
      '',
      '## Hovedpunkter',
      '',
      '- Prosjektet er i rute.',
      '- Tilbakemeldinger fra brukerne samles inn før fredag.',
      '- Nytt møte om to uker.',
      '',
    ].join('\n');
  };
  function generatedNote(s, userTemplateID) {
    const note = {
      id: id(), session_id: s.id, user_template_id: userTemplateID, custom_title: null, status: 'finalized',
      draft_content: noteText(s), created_at: now(),
    };
    notes.set(note.id, note);
    return note;
  }
  const writeAudio = inputID => {
    const chunks = [...(audio.get(inputID)?.values() ?? [])].sort((a, b) => a.segment - b.segment || a.chunk - b.chunk);
    if (!chunks.length) return;
    mkdirSync(audioFolder, { recursive: true });
    writeFileSync(join(audioFolder, `${inputID}.m4a`), Buffer.concat(chunks.map(c => c.bytes)));
  };
  const finish = input => {
    if (input.status !== 'processing' && input.status !== 'finalizing') return;
    let s = sessions.get(input.session_id);
    if (!s) {
      s = { id: id(), title: null, language: null, fields: {}, folder_id: null, created_at: input.created_at ?? now() };
      sessions.set(s.id, s);
      input.session_id = s.id;
    }
    writeAudio(input.id);
    input.total_duration_ms = durationOf(input.id);
    input.transcript = transcriptFor(input.total_duration_ms);
    input.status = 'completed';
    input.completed_at = now();
    s.title ??= `Opptak ${new Date().toLocaleString('nb-NO', { dateStyle: 'medium', timeStyle: 'short' })}`;
    s.state = 'ready';
    const note = generatedNote(s, null);
    saveNow();
    io.to(input.id).emit('status', { input_id: input.id, input_status: input.status });
    io.emit('job_update', { note_id: note.id, session_id: s.id, status: 'completed', job_type: 'generate_note', processing_step: 'done' });
    io.emit('user_data_changed', { version: 1, topics: ['sessions'] });
  };
  const startProcessing = input => {
    const s = sessions.get(input.session_id);
    if (s) s.state = 'transcribing';
    save();
    setTimeout(() => finish(input), processingMs);
  };

  io.on('connection', socket => {
    // server.mjs has filed the chunk and answered the stop by now: its
    // handlers were registered first.
    socket.on('audio_chunk', item => {
      const input = inputs.get(item?.recording_id);
      if (!input || !Buffer.isBuffer(item.audio)) return;
      const held = audio.get(input.id) ?? new Map();
      audio.set(input.id, held);
      const segment = Number(item.segment_number);
      const chunk = Number(item.chunk_num);
      held.set(`${segment}:${chunk}`, { segment, chunk, durationMs: Number(item.duration_ms) || 0, bytes: item.audio });
    });
    socket.on('stop', item => {
      const input = inputs.get(item?.recording_id);
      if (input?.status === 'processing') startProcessing(input);
    });
  });
  api.post('/notes/inputs/:id/finalize', (req, res) => {
    const input = inputs.get(req.params.id);
    if (!input) { res.status(404).json({ detail: 'Input not found' }); return; }
    input.status = 'processing';
    startProcessing(input);
    res.status(204).end();
  });
  api.post('/notes/inputs', (req, res, next) => {
    // server.mjs makes the input; it gets its date here.
    res.on('finish', () => {
      for (const input of inputs.values()) input.created_at ??= now();
    });
    next();
  });
}
