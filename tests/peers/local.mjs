// The local back-end of scripts/run: what server.mjs becomes with --local
// <file>. It is a development and test fixture, not a product: it listens on
// loopback only (server.mjs binds 127.0.0.1), knows one test account and one
// organisation, keeps everything in one JSON file, and turns a stopped
// recording into a finished session with a short generated note and a
// transcript of fixed sample text whose note cites it. It recognises no
// speech. The chunks of a recording wait on disk beside the data file until
// the recording ends, so that a restart in between loses none of its audio.
//
// server.mjs keeps the routes the tests rely on; this module adds the ones
// the application needs beyond them and answers a few of them more fully
// (the session list and detail, a session's inputs, a note's generation, a
// library template's adding), ahead of server.mjs's.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { renderNotePdf } from './note-pdf.mjs';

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

// The template library a first start offers, by slug. A recording is the
// input type "audio"; the fields are what a composed recording asks for.
const libraryTemplates = [
  { name: 'Møtereferat', description: 'Beslutninger og oppfølgingspunkter fra et møte', category: 'møter', slug: 'moetereferat',
    accepted_input_types: ['audio'], input_schema: {
      moetedato: { type: 'date', label: 'Møtedato' },
      deltakere: { type: 'string', label: 'Deltakere', optional: true, placeholder: 'Hvem var med?' },
      formaal: { type: 'text', label: 'Formål', optional: true },
    } },
  { name: 'Kort sammendrag', description: 'Hovedpunktene i noen få setninger', category: 'generelt', slug: 'kort-sammendrag',
    accepted_input_types: ['audio', 'text'] },
];

// What a new account starts with: the dictation template that the
// onboarding's trial recording uses, a meeting template, and a routine for
// each, none of them pinned.
const starterTemplates = [
  { name: 'Diktat', description: 'Det du sier, skrevet ut som ryddig tekst', category: 'dictation', slug: 'dictation',
    accepted_input_types: ['audio'] },
  { name: 'Møtenotat', description: 'Hovedpunkter, beslutninger og oppgaver fra et møte', category: 'meeting',
    slug: 'moetenotat', accepted_input_types: ['audio'] },
];
const starterRoutines = [
  { name: 'Møte', slugs: ['moetenotat'], deliverLocal: true },
  { name: 'Diktat', slugs: ['dictation'], deliverLocal: false },
];

// The colleagues of the organisation, to share notes with.
const colleagues = [
  { type: 'user', id: 'user-kari', name: 'Kari Nordmann', email: 'kari@orvane.example' },
  { type: 'user', id: 'user-ola', name: 'Ola Hansen', email: 'ola@orvane.example' },
  { type: 'group', id: 'group-ledelse', name: 'Ledergruppen' },
];

export function attachLocalBackend(backend) {
  const { routes, io, sessions, inputs, notes, trash, id } = backend;
  const pick = (from, keys) => Object.fromEntries(keys.filter(k => from[k] !== undefined).map(k => [k, from[k]]));
  const audioFolder = join(dirname(backend.file), 'audio');
  // The chunks a recording has delivered so far, one file each:
  // audio/chunks/<input id>/<segment>-<chunk>-<duration ms>.m4s
  const chunkFolder = inputID => join(audioFolder, 'chunks', inputID.replace(/[^0-9a-f]/g, ''));
  const heldChunks = inputID => {
    const folder = chunkFolder(inputID);
    if (!existsSync(folder)) return [];
    return readdirSync(folder).flatMap(name => {
      const m = name.match(/^(\d+)-(\d+)-(\d+)\.m4s$/);
      return m ? [{ segment: Number(m[1]), chunk: Number(m[2]), durationMs: Number(m[3]), file: join(folder, name) }] : [];
    });
  };
  backend.onChunkFiled((input, c) => {
    const folder = chunkFolder(input.id);
    mkdirSync(folder, { recursive: true });
    const temporary = join(folder, '.filing');
    writeFileSync(temporary, c.audio);
    renameSync(temporary, join(folder, `${c.segment}-${c.chunk}-${c.durationMs}.m4s`));
  });
  // What the back-end tells every client when a session list must reload.
  const sessionsChanged = () => io.emit('user_data_changed', { version: 1, topics: ['sessions'] });

  // The data file: read once at the start, written after every change.
  const load = () => {
    if (!existsSync(backend.file)) return;
    const saved = JSON.parse(readFileSync(backend.file, 'utf8'));
    for (const [map, rows] of [[sessions, saved.sessions], [inputs, saved.inputs], [notes, saved.notes], [trash, saved.trash]]) {
      for (const row of rows ?? []) map.set(row.id, row);
    }
    if (saved.folders) backend.account.folders = saved.folders;
    for (const [org, lists] of Object.entries(saved.lists ?? {})) Object.assign(backend.listsOf(org), lists);
    // The chunks that came before the restart are filed again, so that
    // their copies count as copies.
    for (const input of inputs.values()) {
      for (const c of heldChunks(input.id)) {
        const bytes = readFileSync(c.file);
        backend.recordingOf(input.id).chunks.set(`${c.segment}:${c.chunk}`, {
          segment: c.segment, chunk: c.chunk, bytes: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex'),
        });
      }
    }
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

  load();
  const lists = backend.listsOf(organisation.id);
  // The library's own templates as they are now, also in a data file that
  // an earlier local back-end wrote: that one declared the input type
  // "recording", which no application takes, and left the fields out.
  for (const given of libraryTemplates) {
    const held = lists.library.find(t => t.slug === given.slug);
    if (held) Object.assign(held, given);
    else lists.library.push({ id: id(), is_in_collection: false, ...given });
    for (const t of lists.userTemplates.filter(t => t.name === given.name && t.accepted_input_types?.includes('recording'))) {
      Object.assign(t, pick(given, ['description', 'category', 'slug', 'accepted_input_types', 'input_schema']));
    }
  }
  // A data file of an earlier local back-end, whose account had none, gets
  // them too; one where the user has since removed them does not again.
  if (!lists.starterContent) {
    if (!lists.userTemplates.length) {
      for (const t of starterTemplates) lists.userTemplates.push({ id: id(), ...t, type: 'custom', is_favorite: false, use_count: 0 });
    }
    if (!lists.routines.length) {
      for (const r of starterRoutines) {
        const generate = r.slugs.flatMap(slug => lists.userTemplates.filter(t => t.slug === slug))
          .map(t => ({ type: 'generate', config: { template_id: t.id } }));
        lists.routines.push({ id: id(), name: r.name, actions: [...generate, ...(r.deliverLocal ? [{ type: 'deliver_local', config: {} }] : [])] });
      }
    }
    lists.starterContent = true;
  }
  lists.targets = colleagues;
  backend.account.user = user;
  backend.account.organisations = [organisation];
  backend.account.folders ??= {};
  backend.account.folders[organisation.id] ??= [];

  const now = () => new Date().toISOString();
  const folders = () => backend.account.folders[organisation.id] ?? [];
  const sessionNotes = sessionID => [...notes.values()].filter(n => n.session_id === sessionID);
  const sessionInputs = sessionID => [...inputs.values()].filter(i => i.session_id === sessionID);
  const ready = list => list.filter(n => (n.draft_content ?? '').trim() !== '').length;
  // A paused recording is what the session is waiting for: the user goes
  // on with it or ends it.
  const presentation = s => {
    const list = sessionNotes(s.id);
    const paused = sessionInputs(s.id)[0]?.status === 'paused';
    return { state: paused ? 'paused' : s.state ?? 'recording', needs_you: paused, ready_notes: ready(list), total_notes: list.length };
  };
  const status = s => ({ ready: 'done', transcribing: 'processing', generating: 'processing' })[s.state] ?? 'recording';
  // Every input here is a recording made by an application; one still open
  // reports what it has received so far, which a resume continues from.
  const inputView = i => ({
    id: i.id, session_id: i.session_id, status: i.status, content_type: i.content_type, source_type: 'recording',
    source_kind: 'recording', origin: i.origin ?? null, language: i.language ?? null, created_at: i.created_at ?? null,
    completed_at: i.completed_at ?? null, total_duration_ms: i.total_duration_ms ?? (durationOf(i.id) || null),
  });
  // A session counts as shared when one of its notes is.
  const sharesOf = s => sessionNotes(s.id).flatMap(n => lists.shares[n.id] ?? []);
  const listItem = s => {
    const primary = sessionInputs(s.id)[0];
    return {
      id: s.id, title: s.title ?? null, summary: null, status: status(s), created_at: s.created_at ?? null,
      folder_id: s.folder_id ?? null, folder_name: folders().find(f => f.id === s.folder_id)?.name ?? null,
      notes: sessionNotes(s.id).map(n => ({ id: n.id, custom_title: n.custom_title ?? null, template_name: null, status: n.status })),
      is_shared: sharesOf(s).some(x => x.target_type !== 'public'), is_public: sharesOf(s).some(x => x.target_type === 'public'),
      primary_input: primary ? inputView(primary) : undefined,
      presentation: presentation(s),
    };
  };

  routes.open.get('/api/client-version-policy', (req, res) => res.json(versionPolicy));
  // The recorded audio, at the address the download-url answer gives. The
  // data folder is usually under ~/.local, which sendFile refuses unless
  // told: only the file's own name counts against its root.
  routes.open.get('/local-audio/:input', (req, res) => {
    const name = `${req.params.input.replace(/[^0-9a-f]/g, '')}.m4a`;
    if (!existsSync(join(audioFolder, name))) { res.status(404).end(); return; }
    if (req.query.disposition === 'attachment') res.attachment('opptak.m4a');
    res.type('audio/mp4').sendFile(name, { root: audioFolder });
  });

  const api = routes.api;
  // Every change reaches the data file.
  api.use((req, res, next) => {
    if (req.method !== 'GET') res.on('finish', save);
    next();
  });

  api.post('/sessions', (req, res) => {
    const session = {
      id: id(), title: req.body?.title ?? null, language: req.body?.language ?? null, fields: req.body?.fields ?? {},
      folder_id: null, created_at: now(), state: 'recording',
    };
    sessions.set(session.id, session);
    res.status(201).json({ id: session.id, title: session.title, language: session.language });
    // A new session is a new row in every list, as the back-end announces it.
    sessionsChanged();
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
  api.get('/notes/inputs', (req, res) => res.json(sessionInputs(String(req.query.session_id ?? '')).map(inputView)));
  api.get('/notes/inputs/:id/download-url', (req, res) => {
    if (!inputs.has(req.params.id)) { res.status(404).json({ detail: 'Input not found' }); return; }
    const disposition = req.query.disposition ? `?disposition=${req.query.disposition}` : '';
    res.json({ url: `${req.protocol}://${req.get('host')}/local-audio/${req.params.id}${disposition}`, expires_in: 3600 });
  });
  // A note asked of a template, or asked again, is written at once when the
  // session's transcript is there, and otherwise waits for it.
  api.post('/sessions/:id/notes', (req, res) => {
    const s = sessions.get(req.params.id);
    if (!s) { res.status(404).json({ detail: 'Session not found' }); return; }
    const note = {
      id: id(), session_id: s.id, user_template_id: req.body?.user_template_id ?? null, custom_title: null, status: 'queued',
      draft_content: '', created_at: now(),
    };
    notes.set(note.id, note);
    if (transcriptInput(s)) write(note, s);
    res.status(201).json(note);
  });
  api.post('/notes/:id/generate', (req, res) => {
    const note = notes.get(req.params.id);
    const s = note && sessions.get(note.session_id);
    if (!s) { res.status(404).json({ detail: 'Note not found' }); return; }
    if (transcriptInput(s)) write(note, s);
    else Object.assign(note, { status: 'queued', draft_content: '', citation_metadata: [] });
    res.status(202).json({});
  });
  // A template added from the library comes into the collection whole.
  api.post('/template-library/:id/add', (req, res) => {
    const l = lists.library.find(t => t.id === req.params.id);
    if (!l) { res.status(404).json({ detail: 'Library template not found' }); return; }
    l.is_in_collection = true;
    const t = {
      id: id(), ...pick(l, ['name', 'description', 'category', 'slug', 'accepted_input_types', 'input_schema']),
      is_favorite: false, use_count: 0,
    };
    lists.userTemplates.push(t);
    res.status(201).json(t);
  });

  // A routine applied to a new recording's session: each of its generate
  // actions asks for a note of its template, written once the transcript is
  // there, and files the session in the action's folder; a local copy is
  // the application's to make.
  api.post('/routines/:id/apply', (req, res) => {
    const routine = backend.listsOf(organisation.id).routines.find(r => r.id === req.params.id);
    if (!routine) { res.status(404).json({ detail: 'Routine not found' }); return; }
    const s = sessions.get(req.body?.session_id);
    if (!s) { res.status(404).json({ detail: 'Session not found' }); return; }
    const results = (routine.actions ?? []).map(action => {
      if (action.type === 'generate') {
        const note = {
          id: id(), session_id: s.id, user_template_id: action.config?.template_id ?? null, custom_title: null,
          status: 'queued', draft_content: '', created_at: now(),
        };
        notes.set(note.id, note);
        if (action.config?.folder_id && folders().some(f => f.id === action.config.folder_id)) s.folder_id = action.config.folder_id;
        if (transcriptInput(s)) write(note, s);
        return { type: 'generate', execution: 'server', status: note.status, note_id: note.id };
      }
      return { type: action.type, execution: 'client', status: 'pending' };
    });
    res.json(results);
  });

  // A note's PDF, set from its Markdown (citation markup dropped) in lines
  // that wrap at the page's margins, across as many pages as it takes.
  const exportPdf = (req, res) => {
    const note = notes.get(req.params.id);
    if (!note) { res.status(404).json({ detail: 'Note not found' }); return; }
    const s = sessions.get(note.session_id);
    const title = note.custom_title ?? s?.title ?? 'Notat';
    renderNotePdf(note.draft_content ?? '', title)
      .then(pdf => res.type('application/pdf').send(pdf))
      .catch(error => res.status(500).json({ detail: `PDF could not be made: ${error.message}` }));
  };
  api.get('/notes/:id/export-pdf', exportPdf);

  // The transcript of a stopped recording, and the notes written from it:
  // each point of a note cites the sentence of the transcript it rests on.
  const durationOf = inputID => heldChunks(inputID).reduce((sum, c) => sum + c.durationMs, 0);
  const transcriptFor = durationMs => {
    const step = Math.max(1000, Math.floor(durationMs / sampleTranscript.length));
    return sampleTranscript.map((text, n) => ({
      id: id(), text, start_time_ms: n * step, end_time_ms: (n + 1) * step, speaker: 'Taler 1',
    }));
  };
  const transcriptInput = s => sessionInputs(s.id).find(i => i.transcript?.length);
  // Each point with the number of the transcript segment it cites.
  const points = [['Prosjektet er i rute.', 1], ['Tilbakemeldinger fra brukerne samles inn før fredag.', 2], ['Nytt møte om to uker.', 3]];
  // Writes the note of a session whose transcript is there.
  const write = (note, s) => {
    const input = transcriptInput(s);
    const template = backend.listsOf(organisation.id).userTemplates.find(t => t.id === note.user_template_id);
    const seconds = Math.round((input.total_duration_ms ?? 0) / 1000);
    const draft = [
      `# ${template?.name ?? s.title ?? 'Opptak'}`,
      '',
      `Et opptak på ${seconds} sekunder. Den lokale back-enden gjenkjenner ikke tale, så notatet bygger på en fast eksempeltekst.`,
      '',
      '## Hovedpunkter',
      '',
      ...points.map(([text, seg]) => `- <cite data-src="transcript" data-seg="${seg}">${text}</cite>`),
      '',
    ].join('\n');
    const citations = points.map(([, seg]) => {
      const segment = input.transcript[seg];
      return {
        ref_type: 'seg', ref_value: seg, src: 'transcript', input_id: input.id, source_type: 'transcript',
        timestamp_start_ms: segment.start_time_ms, timestamp_end_ms: segment.end_time_ms, speaker: segment.speaker,
        segment_number: seg,
      };
    });
    Object.assign(note, { status: 'finalized', draft_content: draft, citation_metadata: citations });
  };
  // The chunks of one segment number make one fragmented MP4 (its first
  // chunk carries the initialization segment); a recording that was paused
  // and resumed has several. ffmpeg joins them into one plain MP4 that a
  // player can seek in.
  const runFile = promisify(execFile);
  const writeAudio = async inputID => {
    const chunks = heldChunks(inputID).sort((a, b) => a.segment - b.segment || a.chunk - b.chunk);
    if (!chunks.length) return;
    mkdirSync(audioFolder, { recursive: true });
    const work = mkdtempSync(join(audioFolder, '.joining-'));
    try {
      const parts = [...new Set(chunks.map(c => c.segment))].map(segment => {
        const part = join(work, `${segment}.mp4`);
        writeFileSync(part, Buffer.concat(chunks.filter(c => c.segment === segment).map(c => readFileSync(c.file))));
        return part;
      });
      const list = join(work, 'parts.txt');
      writeFileSync(list, parts.map(part => `file '${part}'\n`).join(''));
      const joined = join(work, 'joined.m4a');
      await runFile('ffmpeg', ['-nostdin', '-loglevel', 'error', '-f', 'concat', '-safe', '0', '-i', list, '-c', 'copy',
        '-movflags', '+faststart', '-f', 'mp4', joined]);
      renameSync(joined, join(audioFolder, `${inputID}.m4a`));
      rmSync(chunkFolder(inputID), { recursive: true, force: true });
    } catch (error) {
      console.error(`local back-end: the audio of input ${inputID} was not written: ${error.message}`);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  };
  const finishing = new Set();
  const finish = async input => {
    if ((input.status !== 'processing' && input.status !== 'finalizing') || finishing.has(input.id)) return;
    finishing.add(input.id);
    let s = sessions.get(input.session_id);
    if (!s) {
      s = { id: id(), title: null, language: null, fields: {}, folder_id: null, created_at: input.created_at ?? now() };
      sessions.set(s.id, s);
      input.session_id = s.id;
    }
    input.total_duration_ms = durationOf(input.id);
    await writeAudio(input.id);
    finishing.delete(input.id);
    input.transcript = transcriptFor(input.total_duration_ms);
    input.status = 'completed';
    input.completed_at = now();
    s.title ??= `Opptak ${new Date().toLocaleString('nb-NO', { dateStyle: 'medium', timeStyle: 'short' })}`;
    s.state = 'ready';
    // The notes asked of templates waited for the transcript; a session
    // without any gets one of its own.
    let waiting = sessionNotes(s.id).filter(n => n.status === 'queued');
    if (!sessionNotes(s.id).length) {
      const note = { id: id(), session_id: s.id, user_template_id: null, custom_title: null, created_at: now() };
      notes.set(note.id, note);
      waiting = [note];
    }
    for (const note of waiting) write(note, s);
    saveNow();
    io.to(input.id).emit('status', { input_id: input.id, input_status: input.status });
    for (const note of waiting) {
      io.emit('job_update', { note_id: note.id, session_id: s.id, status: 'completed', job_type: 'generate_note', processing_step: 'done' });
    }
    io.emit('user_data_changed', { version: 1, topics: ['sessions'] });
  };
  const startProcessing = input => {
    const s = sessions.get(input.session_id);
    if (s) s.state = 'transcribing';
    save();
    setTimeout(() => finish(input), processingMs);
  };

  io.on('connection', socket => {
    // server.mjs has answered the stop by now: its handlers were
    // registered first.
    socket.on('stop', item => {
      const input = inputs.get(item?.recording_id);
      if (input?.status === 'processing') startProcessing(input);
    });
    // A paused or resumed recording changes what its session waits for.
    socket.on('pause', sessionsChanged);
    socket.on('resume', sessionsChanged);
  });
  for (const command of ['pause', 'resume']) {
    api.post(`/notes/inputs/:id/${command}`, (req, res, next) => {
      res.on('finish', sessionsChanged);
      next();
    });
  }
  // Ending a recording that is still open, also a paused one.
  api.post('/notes/inputs/:id/finalize', (req, res) => {
    const input = inputs.get(req.params.id);
    if (!input) { res.status(404).json({ detail: 'Input not found' }); return; }
    if (input.status === 'active' || input.status === 'paused') {
      input.status = 'processing';
      startProcessing(input);
    }
    res.status(204).end();
  });
  api.post('/notes/inputs', (req, res, next) => {
    // server.mjs makes the input; it gets its date and language here.
    res.on('finish', () => {
      for (const input of inputs.values()) {
        if (!input.created_at) Object.assign(input, { created_at: now(), language: req.body?.language ?? null });
      }
    });
    next();
  });
}
