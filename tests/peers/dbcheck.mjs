// Opens a database in SQLCipher 4 mode with a raw key and prints the rows of
// a query as JSON; a different SQLite build is what makes this a real check.
// usage: node dbcheck.mjs <file> <hex key> <sql> [<JSON list of parameter lists>]
// With parameter lists the query runs once per list, each on its own, and
// the output is one entry per list: {"rows": [...]} or {"error": "..."}, so
// that a damaged file shows which of its rows can still be read.
import Database from 'better-sqlite3-multiple-ciphers';

const [file, hexKey, sql, each] = process.argv.slice(2);
try {
  const db = new Database(file, { readonly: true, fileMustExist: true });
  db.pragma("cipher='sqlcipher'");
  db.pragma('legacy=4');
  db.pragma(`key="x'${hexKey}'"`);
  const statement = db.prepare(sql);
  if (each === undefined) {
    console.log(JSON.stringify(statement.all()));
  } else {
    const results = JSON.parse(each).map(parameters => {
      try {
        return { rows: statement.all(...parameters) };
      } catch (e) {
        return { error: String(e.message ?? e) };
      }
    });
    console.log(JSON.stringify(results));
  }
  db.close();
} catch (e) {
  console.error(String(e.message ?? e));
  process.exit(2);
}
