// Reading a page for a template file. Needs vintraText (the kit's text
// helper) in front of it. Each entry point takes a configuration object
// made by the program and answers with a JSON text.

// An element's tag name in upper case. A page sent as XHTML gives its
// tagName in lower case; its localName is lower case either way.
function vintraTag(el) {
  return el && el.localName ? el.localName.toUpperCase() : '';
}

// A class a page's own script sets and takes away as the user works
// (sorted, chosen, opened, under the mouse...), or that marks a few
// records only: no part of a selector that must hold on every page.
function vintraIsStateClass(c) {
  if (/^(odd|even|alt|active|inactive|selected|current|first|last|hover|hovered|focus|focused|pressed|open|opened|closed|hidden|visible|in|fade|new|featured|highlight(ed)?|disabled|enabled|checked|expanded|collapsed|sponsored|loaded|loading|lazyload(ed)?|visited|asc|desc|ascending|descending|sorted|sorting(_\w+)?|is-.+|has-.+|ng-.+|ui-state-.+)$/i.test(c))
    return true;
  // "row-odd", "tab_selected", "sorted-asc": a state word among a name's parts.
  return /(^|[-_])(odd|even|active|selected|hover|focus(ed)?|sorted|sorting|expanded|collapsed|highlight(ed)?|checked)([-_]|$)/i.test(c);
}

// What el's title attribute is to the text el shows: 'cut' when the shown
// text is cut short ("…", "...") and the title holds it, 'begins' when
// the title begins with it, '' without a title or with the same text,
// 'other' for a title that says something else (a tooltip).
function vintraTitleKind(el, shown) {
  var title = vintraClean(el.getAttribute('title') || '');
  if (!title || title === shown) return '';
  var ending = /\s*(…|\.{2,})$/;
  var kept = shown.replace(ending, '');
  if (kept.length < 3) return 'other';
  if (kept !== shown && title.indexOf(kept) >= 0) return 'cut';
  return title.indexOf(kept) === 0 ? 'begins' : 'other';
}

function vintraClean(text) {
  return String(text).replace(/\u00A4/g, ' ').replace(/\s+/g, ' ').trim();
}

// The value of one column in the element found for it (null: none found).
// c: {attribute, fallback: 'text' to read the text where the attribute is
// missing or empty, own}.
function vintraValue(el, c) {
  if (!el) return '';
  if (c.attribute) {
    var a = c.attribute;
    // Addresses as the browser resolves them, not as written.
    if ((a === 'href' || a === 'src') && typeof el[a] === 'string' && el.hasAttribute(a)) return el[a];
    var v = el.getAttribute(a);
    v = v === null ? '' : vintraClean(v);
    if (v || c.fallback !== 'text') return v;
  }
  if (c.own) {
    var parts = [];
    for (var n = el.firstChild; n; n = n.nextSibling)
      parts.push(n.nodeType === 3 ? n.data : ' ');
    return vintraClean(parts.join(''));
  }
  return vintraText(el);
}

// A selector that cannot be parsed, among the ones given; '' when all can.
function vintraBadSelector(selectors) {
  var probe = document.createDocumentFragment();
  for (var i = 0; i < selectors.length; ++i) {
    if (!selectors[i]) continue;
    try { probe.querySelector(selectors[i]); } catch (e) { return selectors[i]; }
  }
  return '';
}

// The records of the page: {total, rows, links, truncated, missing}.
// With cfg.onlyNew, records read by an earlier call on this page are left
// out (endless lists); otherwise the record of earlier calls is reset.
// The work is capped (cfg.maxRecords, cfg.budgetMs) so that a selector
// matching a huge number of elements cannot hold the page for long.
function vintraRecords(cfg) {
  var started = Date.now();
  var out = {total: 0, rows: [], links: [], truncated: false, missing: []};
  var all = document.querySelectorAll(cfg.records);
  out.total = all.length;
  if (!cfg.onlyNew || !window.__vintraTaken) window.__vintraTaken = new WeakSet();
  var taken = window.__vintraTaken;
  var found = cfg.columns.map(function () { return 0; });
  for (var i = 0; i < all.length; ++i) {
    var record = all[i];
    if (taken.has(record)) continue;
    if (out.rows.length >= cfg.maxRecords || Date.now() - started > cfg.budgetMs) {
      out.truncated = true;
      break;
    }
    taken.add(record);
    var row = [];
    for (var k = 0; k < cfg.columns.length; ++k) {
      var c = cfg.columns[k];
      if (c.detail) { row.push(''); continue; }
      var el = c.selector ? record.querySelector(c.selector) : record;
      if (el) found[k]++;
      row.push(vintraValue(el, c));
    }
    out.rows.push(row);
    var link = '';
    if (cfg.detailLink) {
      var a = record.querySelector(cfg.detailLink);
      if (a) link = typeof a.href === 'string' && a.href ? a.href : (a.getAttribute('href') || '');
    }
    out.links.push(link);
  }
  if (out.rows.length)
    for (var m = 0; m < cfg.columns.length; ++m)
      if (!cfg.columns[m].detail && !found[m]) out.missing.push(m);
  return JSON.stringify(out);
}

// The detail columns read in a document: the page shown, or one made from
// a detail page's text.
function vintraDetailRow(doc, columns) {
  var row = [];
  for (var k = 0; k < columns.length; ++k) {
    var c = columns[k];
    var el = c.selector ? doc.querySelector(c.selector) : doc.body;
    row.push(vintraValue(el, c));
  }
  return row;
}

// The detail columns read on a detail page.
function vintraDetail(cfg) {
  return JSON.stringify(vintraDetailRow(document, cfg.columns));
}

function vintraLabel(el) {
  return vintraClean(vintraText(el) || el.getAttribute('aria-label') || el.getAttribute('title') || el.value || '');
}

function vintraUsable(el, mustShow) {
  if (el.disabled || el.getAttribute('aria-disabled') === 'true') return false;
  if (/(^|\s)disabled(\s|$)/.test(typeof el.className === 'string' ? el.className : '')) return false;
  return !mustShow || el.getClientRects().length > 0;
}

// The number of the page shown, read from a pager that holds the given
// page-number controls: the one marked current, else a number there that
// is not a link. 1 when none is found.
function vintraCurrentPage(controls) {
  var scope = controls[0].parentElement;
  while (scope && scope.parentElement && !scope.contains(controls[controls.length - 1])) scope = scope.parentElement;
  for (var up = 0; scope && up < 2; ++up) {
    var n = vintraMarkedNumber(scope);
    if (n) return n;
    if (scope === document.body) break;
    scope = scope.parentElement;
  }
  return 1;
}

function vintraMarkedNumber(scope) {
  var number = function (el) {
    var t = vintraClean(el.textContent);
    return /^\d+$/.test(t) ? parseInt(t, 10) : 0;
  };
  var marked = scope.querySelectorAll('[aria-current], .current, .active, .selected, .is-current, .is-active');
  for (var i = 0; i < marked.length; ++i) {
    if (number(marked[i])) return number(marked[i]);
    var inner = Array.prototype.filter.call(marked[i].querySelectorAll('*'), number);
    if (inner.length === 1) return number(inner[0]);
  }
  var plain = scope.querySelectorAll('span, strong, em, b, li, button, a:not([href])');
  for (var j = 0; j < plain.length; ++j)
    if (plain[j].children.length === 0 && number(plain[j])) return number(plain[j]);
  return 0;
}

// The next-page control: the first element matching cfg.selector whose
// label holds cfg.text, or, with cfg.pageNumber, the one numbered one
// above the current page. null when there is none that can be used.
function vintraControl(cfg) {
  var list = Array.prototype.slice.call(document.querySelectorAll(cfg.selector), 0, 5000);
  var mustShow = cfg.kind !== 'link';
  if (cfg.pageNumber) {
    var numbered = list.filter(function (el) { return /^\d+$/.test(vintraLabel(el)); });
    if (!numbered.length) return null;
    var wanted = String(vintraCurrentPage(numbered) + 1);
    list = numbered.filter(function (el) { return vintraLabel(el) === wanted; });
  }
  var text = (cfg.text || '').toLowerCase();
  for (var i = 0; i < list.length; ++i) {
    var el = list[i];
    if (text && (vintraLabel(el) + ' ' + (el.getAttribute('aria-label') || '')).toLowerCase().indexOf(text) < 0)
      continue;
    if (vintraUsable(el, mustShow)) return el;
  }
  return null;
}

// The next page's address for a link control; '' when there is none, or
// when it leads back to this page.
function vintraNextAddress(cfg) {
  var el = vintraControl(cfg);
  if (!el) return '';
  var href = typeof el.href === 'string' ? el.href : (el.getAttribute('href') || '');
  if (!href || /^javascript:/i.test(href)) return '';
  var here = location.href.split('#')[0];
  if (href.split('#')[0] === here) return '';
  return href;
}

// Clicks the control; 'clicked' or 'none'.
function vintraClickControl(cfg) {
  var el = vintraControl(cfg);
  if (!el) return 'none';
  el.scrollIntoView({block: 'center'});
  el.click();
  return 'clicked';
}

// Detail pages read from their text, fetched by the program:
// cfg: {columns, pages: [{address, type, bytes}]}, bytes in base64, type the
// content type it was sent with. For each page its row, or null when it must
// be loaded in a browser: a text that cannot be decoded with certainty, or a
// column not found in it, as when its scripts write it.
function vintraDetailRead(cfg) {
  return JSON.stringify(cfg.pages.map(function (page) {
    try {
      var text = vintraDecodePage(vintraBase64Bytes(page.bytes), page.type);
      if (text === null) return null;
      var row = vintraDetailRow(vintraParsedPage(text, page.address), cfg.columns);
      return row.indexOf('') >= 0 ? null : row;
    } catch (e) {
      return null; // this page only, as a browser would read it
    }
  }));
}

function vintraBase64Bytes(base64) {
  var binary = atob(base64);
  var bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The text of a page's bytes in the character set it declares (in its
// header or a <meta> near its start); without one it must be valid UTF-8.
// null when it cannot be decoded with certainty.
function vintraDecodePage(bytes, type) {
  var declared = /charset\s*=\s*["']?([\w.:-]+)/i.exec(type);
  var label = declared ? declared[1] : '';
  if (!label) {
    var head = new TextDecoder('windows-1252').decode(bytes.slice(0, 4096));
    var meta = /<meta[^>]+charset\s*=\s*["']?([\w.:-]+)/i.exec(head);
    if (meta) label = meta[1];
  }
  try {
    return new TextDecoder(label || 'utf-8', {fatal: !label}).decode(bytes);
  } catch (e) {
    return null;
  }
}

// A document made from a page's text, its addresses resolved against the
// page's own address, and what it shows only without scripts left out
// (a browser runs scripts).
function vintraParsedPage(text, address) {
  var doc = new DOMParser().parseFromString(text, 'text/html');
  var base = doc.querySelector('base[href]');
  if (base) {
    base.setAttribute('href', new URL(base.getAttribute('href'), address).href);
  } else {
    base = doc.createElement('base');
    base.setAttribute('href', address);
    doc.head.insertBefore(base, doc.head.firstChild);
  }
  var hidden = doc.querySelectorAll('noscript');
  for (var i = 0; i < hidden.length; ++i) hidden[i].remove();
  return doc;
}

// On a detail page a browser shows: whether its text, fetched again and
// read without its scripts, gives the same detail columns. Sets
// window.__vintraTextCheck to 'same', 'different' (its scripts change
// them), 'missing' (a column is not in the text) or 'unknown'.
function vintraDetailTextCheck(cfg) {
  window.__vintraTextCheck = '';
  var live = JSON.stringify(vintraDetailRow(document, cfg.columns));
  var answer = function (v) {
    window.__vintraTextCheck = v;
    // The program polls for the answer; this ends its pause at once.
    console.log('__vintra_wake__');
  };
  fetch(location.href, {credentials: 'same-origin', redirect: 'follow'}).then(function (response) {
    if (!response.ok) return answer('unknown');
    var type = response.headers.get('content-type') || '';
    return response.arrayBuffer().then(function (bytes) {
      var text = vintraDecodePage(bytes, type);
      if (text === null) return answer('unknown');
      var row = vintraDetailRow(vintraParsedPage(text, response.url || location.href), cfg.columns);
      if (row.indexOf('') >= 0) answer('missing');
      else answer(JSON.stringify(row) === live ? 'same' : 'different');
    });
  }).catch(function () { answer('unknown'); });
  return 'started';
}
