// CSV as spreadsheets write it: comma or semicolon separated (the latter is
// the default where the comma is the decimal mark), fields with a separator,
// quote or line break in double quotes, a quote inside doubled.

// The separator of a file: the one of comma and semicolon that its first
// line holds more of outside quotes.
export function separatorOf(text) {
  let commas = 0, semicolons = 0, quoted = false;
  for (const c of text) {
    if (c === '"') quoted = !quoted;
    else if (!quoted && (c === '\n' || c === '\r') && commas + semicolons > 0) break;
    else if (!quoted && c === ',') commas++;
    else if (!quoted && c === ';') semicolons++;
  }
  return semicolons > commas ? ';' : ',';
}

// [{line, cells}]: line is the file's line number where the row starts
// (blank lines count), so that a report names the line an editor shows.
export function parseCsv(text, separator = separatorOf(text)) {
  const rows = [];
  let row = [], field = '', quoted = false, i = 0, line = 1, start = 1;
  text = text.replace(/^\uFEFF/, '');
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i += 2; continue; }
      if (c === '"') { quoted = false; i++; continue; }
      if (c === '\n' || (c === '\r' && text[i + 1] !== '\n')) line++;
      field += c; i++; continue;
    }
    if (c === '"' && field === '') { quoted = true; i++; continue; }
    if (c === separator) { row.push(field); field = ''; i++; continue; }
    if (c === '\r' || c === '\n') {
      row.push(field); rows.push({ line: start, cells: row }); row = []; field = '';
      i += c === '\r' && text[i + 1] === '\n' ? 2 : 1;
      start = ++line;
      continue;
    }
    field += c; i++;
  }
  if (field !== '' || row.length > 0) { row.push(field); rows.push({ line: start, cells: row }); }
  return rows;
}

function quote(field) {
  const text = String(field ?? '');
  // A leading = + - @ would make a spreadsheet run the cell as a formula.
  const safe = /^[=+\-@]/.test(text) ? `'${text}` : text;
  return /[",;\r\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

export function toCsv(rows) {
  return rows.map((row) => row.map(quote).join(',')).join('\r\n') + '\r\n';
}
