// A note's Markdown set as an A4 PDF, the way the back-end exports a note:
// headings, paragraphs with bold, italic, code and links, bullet, numbered
// and task lists (nested too), block quotes, code blocks, tables and rules,
// in lines that wrap at the margins, with new pages as the text needs them.
// Citation markup is dropped and its text kept. The fonts are PDF's
// standard ones, whose Latin-1 range holds Norwegian.
//   renderNotePdf(markdown, title) -> Promise<Buffer>
import PDFDocument from 'pdfkit';
import { marked } from 'marked';

const size = 11;
const headingSizes = [20, 16, 13.5, 12, 11, 11];
const entities = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" };
const decode = text => text.replace(/&(amp|lt|gt|quot|#39);/g, (_, name) => entities[name]);

const fontOf = run => {
  if (run.code) return 'Courier';
  if (run.bold && run.italic) return 'Helvetica-BoldOblique';
  if (run.bold) return 'Helvetica-Bold';
  if (run.italic) return 'Helvetica-Oblique';
  return 'Helvetica';
};

// The inline tokens as runs of text in one style each.
const runsOf = (tokens = [], style = {}) => tokens.flatMap(t => {
  switch (t.type) {
    case 'strong': return runsOf(t.tokens, { ...style, bold: true });
    case 'em': return runsOf(t.tokens, { ...style, italic: true });
    case 'del': return runsOf(t.tokens, { ...style, strike: true });
    case 'codespan': return [{ ...style, text: decode(t.text), code: true }];
    case 'link': return runsOf(t.tokens, { ...style, link: t.href });
    case 'br': return [{ ...style, text: '\n' }];
    case 'html': case 'checkbox': return [];
    default:
      if (t.tokens?.length) return runsOf(t.tokens, style);
      return typeof t.text === 'string' ? [{ ...style, text: decode(t.text) }] : [];
  }
});

function writeRuns(doc, runs, { x, width, fontSize = size, bold = false, color = 'black' }) {
  const shown = runs.filter(r => r.text !== '');
  shown.forEach((run, n) => {
    doc.font(fontOf({ ...run, bold: bold || run.bold })).fontSize(run.code ? fontSize - 1 : fontSize)
      .fillColor(run.link ? '#1a4fa0' : color);
    const options = {
      width, continued: n < shown.length - 1, strike: run.strike === true, underline: Boolean(run.link),
      link: run.link ?? null, lineGap: 2,
    };
    if (n === 0) doc.text(run.text, x, doc.y, options);
    else doc.text(run.text, options);
  });
  doc.fillColor('black');
}

function writeBlocks(doc, tokens, indent, color) {
  const left = doc.page.margins.left + indent;
  const width = doc.page.width - doc.page.margins.right - left;
  for (const token of tokens) {
    switch (token.type) {
      case 'space':
        break;
      case 'heading':
        doc.moveDown(0.4);
        writeRuns(doc, runsOf(token.tokens), { x: left, width, fontSize: headingSizes[token.depth - 1], bold: true, color });
        doc.moveDown(0.3);
        break;
      case 'paragraph':
        writeRuns(doc, runsOf(token.tokens), { x: left, width, color });
        doc.moveDown(0.5);
        break;
      case 'text':
        writeRuns(doc, runsOf(token.tokens ?? [token]), { x: left, width, color });
        break;
      case 'list':
        token.items.forEach((item, n) => {
          let marker = token.ordered ? `${(Number(token.start) || 1) + n}.` : '•';
          if (item.task) marker = item.checked ? '[x]' : '[ ]';
          const markerWidth = item.task || token.ordered ? 22 : 14;
          const y = doc.y;
          doc.font('Helvetica').fontSize(size).fillColor(color).text(marker, left, y, { width: markerWidth, lineBreak: false });
          doc.y = y;
          writeBlocks(doc, item.tokens.filter(t => t.type !== 'checkbox'), indent + markerWidth, color);
          if (doc.y === y) doc.moveDown();
        });
        doc.moveDown(0.5);
        break;
      case 'blockquote': {
        const top = doc.y;
        writeBlocks(doc, token.tokens, indent + 14, '#555555');
        if (doc.y > top) doc.save().rect(left + 2, top, 2, doc.y - top - 6).fill('#bbbbbb').restore();
        break;
      }
      case 'code':
        doc.font('Courier').fontSize(size - 1.5).fillColor(color).text(token.text, left + 8, doc.y, { width: width - 8, lineGap: 1 });
        doc.moveDown(0.6);
        break;
      case 'table': {
        const cells = row => row.map(cell => runsOf(cell.tokens).map(r => r.text).join(''));
        writeRuns(doc, [{ text: cells(token.header).join('   ·   '), bold: true }], { x: left, width, color });
        for (const row of token.rows) writeRuns(doc, [{ text: cells(row).join('   ·   ') }], { x: left, width, color });
        doc.moveDown(0.5);
        break;
      }
      case 'hr': {
        const y = doc.y + 4;
        doc.save().moveTo(left, y).lineTo(left + width, y).lineWidth(0.5).stroke('#999999').restore();
        doc.y = y + 8;
        break;
      }
      default:
        if (token.tokens?.length) writeBlocks(doc, token.tokens, indent, color);
        else if (typeof token.text === 'string' && token.type !== 'html') writeRuns(doc, [{ text: decode(token.text) }], { x: left, width, color });
    }
  }
}

export function renderNotePdf(markdown, title) {
  const text = markdown.replace(/<\/?cite\b[^>]*>/g, '');
  return new Promise((resolve, reject) => {
    const doc = new PDFDocument({ size: 'A4', margins: { top: 64, bottom: 64, left: 64, right: 64 }, info: { Title: title }, lang: 'nb' });
    const parts = [];
    doc.on('data', part => parts.push(part));
    doc.on('end', () => resolve(Buffer.concat(parts)));
    doc.on('error', reject);
    try {
      writeBlocks(doc, marked.lexer(text), 0, 'black');
      doc.end();
    } catch (error) {
      reject(error);
    }
  });
}
