// Serves recorded audio on loopback as the back-end's storage would: the files
// of one folder under /audio/<name> with byte ranges, 403 under /expired/<name>
// as a signed address past its expiry answers, no answer at all under
// /stall/<name>, and 404 for anything else.
// GET /__requests lists who asked for what: [{path, userAgent}].
// usage: node audio.mjs <folder>
import express from 'express';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node audio.mjs <folder>');
  process.exit(2);
}

const app = express();
const requests = [];
app.get('/__requests', (req, res) => res.json(requests));
app.use((req, res, next) => {
  requests.push({ path: req.path, userAgent: req.get('user-agent') ?? '' });
  next();
});
app.use('/audio', express.static(folder, { fallthrough: true, index: false, etag: false }));
// A storage that takes the request and never answers.
app.get('/stall/:name', () => {});
app.get('/expired/:name', (req, res) => res.status(403).type('application/xml')
  .send('<Error><Code>AccessDenied</Code><Message>Request has expired</Message></Error>'));
app.use((req, res) => res.status(404).type('text/plain').send('Not Found'));

const server = app.listen(0, '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
