// The template maker's helper in a page: outlines the records, highlights
// the element under the mouse, and turns a click into a pick the program
// reads with vintraMakerPoll. While it is on, clicks do not reach the page
// (a link picked is not followed).

function vintraMakerSimple(el) {
  var s = el.localName;
  var classes = (typeof el.className === 'string' ? el.className : '').split(/\s+/);
  for (var i = 0; i < classes.length; ++i)
    if (classes[i] && /^[A-Za-z_][\w-]*$/.test(classes[i]) && classes[i].indexOf('__vintra') !== 0 && !vintraIsStateClass(classes[i]))
      s += '.' + classes[i];
  return s;
}

function vintraMakerNth(el) {
  var n = 1;
  for (var s = el.previousElementSibling; s; s = s.previousElementSibling)
    if (s.localName === el.localName) ++n;
  return el.localName + ':nth-of-type(' + n + ')';
}

// A selector that finds el inside scope with scope.querySelector: the
// shortest of a few tries, else the full path from scope.
function vintraMakerSelectorIn(scope, el) {
  if (el === scope) return '';
  var found = function (sel) {
    try { return scope.querySelector(sel) === el; } catch (e) { return false; }
  };
  var own = vintraMakerSimple(el);
  if (found(own)) return own;
  var path = [];
  for (var p = el.parentElement; p && p !== scope; p = p.parentElement) path.push(p);
  for (var i = 0; i < path.length; ++i) {
    var sel = vintraMakerSimple(path[i]) + ' ' + own;
    if (found(sel)) return sel;
  }
  var parts = [];
  for (var e = el; e && e !== scope; e = e.parentElement) parts.unshift(vintraMakerNth(e));
  var full = (scope.nodeType === 9 ? '' : ':scope > ') + parts.join(' > ');
  return found(full) ? full : '';
}

function vintraMakerBox(cls, color, width) {
  var b = document.createElement('div');
  b.className = '__vintra_maker ' + cls;
  b.style.cssText = 'position:absolute;pointer-events:none;z-index:2147483647;box-sizing:border-box;'
    + 'border:' + width + 'px solid ' + color + ';background:' + color.replace(/\)$/, ',0.08)').replace('rgb(', 'rgba(') + ';';
  document.body.appendChild(b);
  return b;
}

function vintraMakerPlace(box, el) {
  var r = el.getBoundingClientRect();
  box.style.left = (r.left + window.scrollX - 1) + 'px';
  box.style.top = (r.top + window.scrollY - 1) + 'px';
  box.style.width = (r.width + 2) + 'px';
  box.style.height = (r.height + 2) + 'px';
  box.style.display = r.width || r.height ? 'block' : 'none';
}

function vintraMakerRecordOf(el, records) {
  for (var e = el; e; e = e.parentElement)
    for (var i = 0; i < records.length; ++i)
      if (records[i] === e) return {record: e, index: i};
  return null;
}

function vintraMakerLinkOf(el) {
  for (var e = el; e; e = e.parentElement)
    if (vintraTag(e) === 'A' && e.hasAttribute('href')) return e;
  return null;
}

// A selector for the elements like the nearest ancestor of el that has at
// least one sibling like it; '' when there is none.
function vintraMakerGuessRecords(el) {
  for (var a = el; a && a.parentElement && a !== document.body; a = a.parentElement) {
    var p = a.parentElement, simple = vintraMakerSimple(a), alike = 0;
    for (var c = p.firstElementChild; c; c = c.nextElementSibling)
      if (vintraMakerSimple(c) === simple) ++alike;
    if (alike < 2) continue;
    var scope = p === document.body ? 'body' : (p.id && /^[A-Za-z_][\w-]*$/.test(p.id) ? '#' + p.id
                                                                                   : vintraMakerSelectorIn(document, p));
    if (!scope) continue;
    var sel = scope + ' > ' + simple;
    try { if (document.querySelectorAll(sel).length >= 2) return sel; } catch (e) {}
  }
  return '';
}

// What a click on el means in the present mode.
function vintraMakerPick(state, el) {
  var records = [];
  try { records = state.records ? document.querySelectorAll(state.records) : []; } catch (e) {}
  var link = vintraMakerLinkOf(el);
  var pick = {mode: state.mode, text: vintraText(el).slice(0, 200), tag: el.localName,
              href: link ? link.href : '', rawHref: link ? link.getAttribute('href') : ''};
  if (state.mode === 'part' || state.mode === 'detailLink') {
    if (!records.length) {
      // No records known yet: the clicked part's nearest container that
      // repeats beside others like it is taken for a record.
      var guess = vintraMakerGuessRecords(el);
      if (guess) {
        pick.recordsSelector = guess;
        records = document.querySelectorAll(guess);
      }
    }
    var found = vintraMakerRecordOf(el, records);
    if (!found) { pick.outside = true; return pick; }
    var target = state.mode === 'detailLink' && link && found.record.contains(link) ? link : el;
    pick.record = found.index;
    pick.selector = vintraMakerSelectorIn(found.record, target);
    pick.tag = target.localName;
    // How many records the selector finds something in: a part of one record only is worth telling.
    var hits = 0;
    for (var i = 0; i < records.length; ++i)
      if (!pick.selector || records[i].querySelector(pick.selector)) ++hits;
    pick.hits = hits;
    pick.records = records.length;
    // A title holding in full what records show cut short is read instead.
    var cut = 0, other = 0;
    for (var r = 0; r < records.length && r < 500; ++r) {
      var part = pick.selector ? records[r].querySelector(pick.selector) : records[r];
      var kind = part ? vintraTitleKind(part, vintraText(part)) : '';
      if (kind === 'cut') ++cut;
      else if (kind === 'other') ++other;
    }
    pick.fullTitle = cut > 0 && other === 0;
  } else {
    var control = state.mode === 'next' ? (link || el.closest('button, input, [role=button]') || el) : el;
    pick.tag = control.localName;
    pick.id = control.id || '';
    pick.rel = control.getAttribute('rel') || '';
    pick.text = vintraText(control).slice(0, 200);
    pick.selector = control.id && /^[A-Za-z_][\w-]*$/.test(control.id) ? '#' + control.id
                                                                       : vintraMakerSelectorIn(document, control);
  }
  return pick;
}

function vintraMakerInstall(state) {
  var m = window.__vintraMaker;
  if (m) { m.state = state; return m; }
  m = window.__vintraMaker = {state: state, picks: [], boxes: [], hover: null, hovered: null};
  m.hover = vintraMakerBox('__vintra_hover', 'rgb(230,120,0)', 2);
  m.hover.style.display = 'none';
  document.addEventListener('mouseover', function (e) {
    if (!window.__vintraMaker || !m.state.mode) return;
    m.hovered = e.target;
    vintraMakerPlace(m.hover, e.target);
  }, true);
  var swallow = function (e) {
    if (!window.__vintraMaker || !m.state.mode) return;
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
  };
  document.addEventListener('mousedown', swallow, true);
  document.addEventListener('mouseup', swallow, true);
  document.addEventListener('click', function (e) {
    if (!window.__vintraMaker || !m.state.mode) return;
    swallow(e);
    m.picks.push(vintraMakerPick(m.state, e.target));
  }, true);
  return m;
}

// Outlines the records (at most 200 of them) and places the highlight again.
function vintraMakerOutline(m) {
  var records = [];
  try { records = m.state.records ? document.querySelectorAll(m.state.records) : []; } catch (e) {}
  var shown = Math.min(records.length, 200);
  while (m.boxes.length < shown) m.boxes.push(vintraMakerBox('__vintra_record', 'rgb(40,110,220)', 1));
  while (m.boxes.length > shown) m.boxes.pop().remove();
  for (var i = 0; i < shown; ++i) vintraMakerPlace(m.boxes[i], records[i]);
  if (m.hovered && m.state.mode) vintraMakerPlace(m.hover, m.hovered);
  else m.hover.style.display = 'none';
}

// Called again and again by the program: puts the helper in the page (a new
// page has lost it), sets what a click means, and hands over the clicks
// since the last call. state: {mode: 'part'|'detailLink'|'next'|'page'|'',
// records: selector}. Answers {records: n, mode: the mode now, picks: [...]}.
function vintraMakerPoll(state) {
  if (!document.body) return JSON.stringify({records: 0, picks: []});
  var m = vintraMakerInstall(state);
  vintraMakerOutline(m);
  var picks = m.picks;
  m.picks = [];
  return JSON.stringify({records: m.boxes.length, mode: m.state.mode, picks: picks});
}

// Takes the helper out of the page.
function vintraMakerRemove() {
  var m = window.__vintraMaker;
  if (!m) return 'gone';
  m.state = {mode: '', records: ''};
  var boxes = document.querySelectorAll('.__vintra_maker');
  for (var i = 0; i < boxes.length; ++i) boxes[i].remove();
  window.__vintraMaker = null;
  return 'removed';
}
