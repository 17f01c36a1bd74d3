// The identity provider's state kept in one JSON file for the local back-end
// of scripts/run, so that a sign-in outlives a restart: the signing key and
// every stored grant, session and token. The tests' provider keeps all of it
// in memory.
import { generateKeyPairSync } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

export function fileState(file) {
  const state = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
  state.items ??= {};
  if (!state.jwk) {
    const { privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
    state.jwk = { ...privateKey.export({ format: 'jwk' }), use: 'sig', alg: 'RS256', kid: 'local' };
  }
  const save = () => {
    const now = Math.floor(Date.now() / 1000);
    for (const [key, item] of Object.entries(state.items)) if (item.expiresAt && item.expiresAt < now) delete state.items[key];
    mkdirSync(dirname(file), { recursive: true });
    // It holds the signing key and live tokens: for this user only.
    writeFileSync(`${file}.tmp`, JSON.stringify(state), { mode: 0o600 });
    renameSync(`${file}.tmp`, file);
  };
  save();

  class Adapter {
    constructor(model) { this.model = model; }
    key(id) { return `${this.model}:${id}`; }
    async upsert(id, payload, expiresIn) {
      state.items[this.key(id)] = { payload, expiresAt: expiresIn ? Math.floor(Date.now() / 1000) + expiresIn : undefined };
      save();
    }
    async find(id) {
      const item = state.items[this.key(id)];
      return item && !(item.expiresAt < Math.floor(Date.now() / 1000)) ? item.payload : undefined;
    }
    async findByUid(uid) {
      return Object.entries(state.items).find(([k, v]) => k.startsWith(`${this.model}:`) && v.payload.uid === uid)?.[1].payload;
    }
    async findByUserCode(userCode) {
      return Object.entries(state.items).find(([k, v]) => k.startsWith(`${this.model}:`) && v.payload.userCode === userCode)?.[1]
        .payload;
    }
    async consume(id) {
      const item = state.items[this.key(id)];
      if (item) { item.payload.consumed = Math.floor(Date.now() / 1000); save(); }
    }
    async destroy(id) { delete state.items[this.key(id)]; save(); }
    async revokeByGrantId(grantId) {
      for (const [key, item] of Object.entries(state.items)) if (item.payload.grantId === grantId) delete state.items[key];
      save();
    }
  }
  return { adapter: Adapter, jwks: { keys: [state.jwk] } };
}
