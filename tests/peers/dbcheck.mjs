// Opens a database in SQLCipher 4 mode with a raw key and prints the rows of
// a query as JSON; a different SQLite build is what makes this a real check.
// usage: node dbcheck.mjs <file> <hex key> <sql>
import Database from 'better-sqlite3-multiple-ciphers';

const [file, hexKey, sql] = process.argv.slice(2);
try {
  const db = new Database(file, { readonly: true, fileMustExist: true });
  db.pragma("cipher='sqlcipher'");
  db.pragma('legacy=4');
  db.pragma(`key="x'${hexKey}'"`);
  const rows = db.prepare(sql).all();
  console.log(JSON.stringify(rows));
  db.close();
} catch (e) {
  console.error(String(e.message ?? e));
  process.exit(2);
}
