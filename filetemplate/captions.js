// Captions for the columns detection proposes: a table's header text, else
// a name the field's element or its containers give (a property, a class
// that says what it holds, a date, a heading), else its kind. Needs page.js
// in front of it.

// Header texts of the table a row belongs to, by column position.
function vintraHeaderTexts(row) {
  if (vintraTag(row) !== 'TR') return [];
  var table = row.closest('table');
  if (!table) return [];
  var head = table.querySelector(':scope > thead > tr');
  if (!head) {
    var rows = table.querySelectorAll('tr');
    for (var i = 0; i < rows.length && i < 3; ++i)
      if (rows[i].querySelector(':scope > th') && !rows[i].querySelector(':scope > td')) { head = rows[i]; break; }
  }
  if (!head) return [];
  var texts = [];
  for (var c = head.firstElementChild; c; c = c.nextElementSibling) {
    var span = Math.max(1, parseInt(c.getAttribute('colspan') || '1', 10) || 1);
    for (var s = 0; s < span; ++s) texts.push(vintraHeaderText(c));
  }
  return texts;
}

// A header cell's text without the controls beside it: "Commit message
// (Expand)" is "Commit message", "Name ▲" is "Name". A header that is all
// link (a column sorted by a click) keeps its text.
function vintraHeaderText(cell) {
  var copy = cell.cloneNode(true);
  var controls = copy.querySelectorAll('a, button, [role="button"], input, select');
  for (var i = 0; i < controls.length; ++i) {
    var text = vintraClean(controls[i].textContent);
    if (vintraTag(controls[i]) !== 'A' || !text || /^[([].*[)\]]$/.test(text)) controls[i].remove();
  }
  var kept = vintraClean(copy.textContent).replace(/\s*[▲▼△▽↑↓⇅⬆⬇]+$/, '');
  return kept || vintraClean(cell.textContent);
}

function vintraHumanize(name) {
  var words = name.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/[-_]+/g, ' ').trim().toLowerCase();
  return words ? words.charAt(0).toUpperCase() + words.slice(1) : '';
}

// A class made only of words that say nothing of what a field holds
// ("list", "post-meta", "item-inner").
function vintraIsGenericClass(c) {
  var words = c.replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase().split(/[-_\s]+/).filter(Boolean);
  return words.every(function (w) {
    return /^(\d+|[a-z]|list|items?|entry|entries|rows?|col|columns?|cells?|field|values?|data|info|content|text|body|wrapper|wrap|inner|outer|container|box|block|meta|details?|left|right|cent(er|re)|clearfix|group|part|section|line|label|post|card|results?|record|span|div|inline|small|large|muted|pull|float|flex|grid|main|sub|js|el|elem|element)$/.test(w);
  });
}

function vintraUsableClasses(el) {
  var list = typeof el.className === 'string' ? el.className.trim().split(/\s+/) : [];
  return list.filter(function (c) {
    return c && !vintraIsStateClass(c) && /^[A-Za-z_][\w-]*$/.test(c) && c.indexOf('__vintra') !== 0;
  });
}

// The names el's field could take, best first: from el and then its
// containers inside the record, a property or a telling class, a date, a
// heading; then classes that say little; then what el is.
function vintraNamesOf(el, record) {
  var good = [], weak = [];
  for (var node = el; node && node !== record; node = node.parentElement) {
    var prop = node.getAttribute('itemprop');
    if (prop) good.push(vintraHumanize(prop));
    vintraUsableClasses(node).forEach(function (c) {
      (vintraIsGenericClass(c) ? weak : good).push(vintraHumanize(c));
    });
    var tag = vintraTag(node);
    if (tag === 'TIME') good.push('Date');
    else if (/^H[1-6]$/.test(tag) || (node === el && /^(STRONG|B)$/.test(tag))) good.push('Title');
  }
  return good.concat(weak, [vintraTag(el) === 'A' ? 'Link text' : 'Text']);
}

// f: a field of vintraColumns ({kind, el, record, header, linkText}).
// used: the captions taken so far (lower case), updated.
function vintraCaption(f, used) {
  var names = vintraNamesOf(f.el, f.record);
  if (f.header) {
    // A second field in a header's column: the header and what it is.
    names = [f.header].concat(names.map(function (n) { return f.header + ' ' + n.toLowerCase(); }));
  }
  if (f.kind === 'link') {
    // A link whose text is the same in every record is named by it:
    // "Profile link", "Commitdiff link".
    if (f.linkText && !f.header) names.unshift(vintraHumanize(f.linkText));
    names = names.map(function (n) { return n === 'Link text' ? 'Link' : n + ' link'; });
  }
  for (var i = 0; i < names.length; ++i)
    if (names[i] && !used[names[i].toLowerCase()]) {
      used[names[i].toLowerCase()] = true;
      return names[i];
    }
  for (var n = 2; ; ++n) {
    var numbered = names[0] + ' ' + n;
    if (!used[numbered.toLowerCase()]) {
      used[numbered.toLowerCase()] = true;
      return numbered;
    }
  }
}
