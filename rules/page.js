(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('rule-data').textContent);
  var rows = data.rows;
  var F = {};
  data.fields.forEach(function (name, i) { F[name] = i; });
  // JSON has no infinity: the page writes it as 1e999, which parses back to
  // Infinity; null stands for a value that is not a number.
  function num(v) { return v === null ? NaN : v; }
  // Rules that held up on holdout data: adjusted holdout p at most the level.
  var held = rows.map(function (r) {
    return data.heldLevel !== undefined && num(r[F.holdout_p_adjusted]) <= data.heldLevel;
  });

  var ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  function esc(s) { return String(s).replace(/[&<>"']/g, function (ch) { return ESC[ch]; }); }

  function fmt(kind, v) {
    if (v !== v) return '\u2013';
    if (v === Infinity) return '\u221E';
    if (v === -Infinity) return '\u2212\u221E';
    switch (kind) {
      case 'int': return String(v);
      case 'pct':  // two decimals, but never a rounded 0.00% for a share above 0
        return (v !== 0 && Math.abs(v) < 0.0001 ? (v * 100).toPrecision(2) : (v * 100).toFixed(2)) + '%';
      case 'fix3': return v.toFixed(3);
      case 'fix4': return v.toFixed(4);
      case 'p':
        if (v === 0) return '0';
        return v < 0.001 ? v.toExponential(2) : v.toFixed(4);
    }
    return String(v);
  }

  // A rule's part as its items: lines break between items; a short item
  // stays on one line, a long one may break inside its words, but never
  // inside a number.
  var NUMBER = /[-+]?\d[\d.]*(?:[eE][-+]?\d+)?/g;
  function items(text) {
    return String(text).split(' & ').map(function (item) {
      if (item.length <= 24) return '<span class="it">' + esc(item) + '</span>';
      var out = '', at = 0, m;
      NUMBER.lastIndex = 0;
      while ((m = NUMBER.exec(item)) !== null) {
        if (m[0] === '') { NUMBER.lastIndex++; continue; }
        out += esc(item.slice(at, m.index)) + '<span class="nb">' + esc(m[0]) + '</span>';
        at = m.index + m[0].length;
      }
      return '<span class="long">' + out + esc(item.slice(at)) + '</span>';
    }).join(' & ');
  }

  var PAGE = 500;  // rows displayed at once
  var visible = rows.map(function () { return true; });  // matches the filter
  var table = document.getElementById('rules');
  var tbody = table.tBodies[0];
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var cols = heads.map(function (th) {
    return { th: th, field: F[th.dataset.col], kind: th.dataset.kind, first: th.dataset.first };
  });

  // Where the antecedent and the succedent columns begin, for their sticky
  // place; returns the width the three columns of the rule take.
  function stickLeft() {
    if (heads.length < 3) return 0;
    var w0 = heads[0].offsetWidth, w1 = heads[1].offsetWidth;
    table.style.setProperty('--left2', w0 + 'px');
    table.style.setProperty('--left3', (w0 + w1) + 'px');
    return w0 + w1 + heads[2].offsetWidth;
  }
  window.addEventListener('resize', stickLeft);

  // Rules grouped by succedent (--per-succedent): each group keeps its
  // place, whatever the sort, under a heading with the succedent's base rate.
  var grouped = !!data.grouped, groupOf = [], groupHeads = [];
  if (grouped) {
    var groupIndex = {};
    rows.forEach(function (r, i) {
      var key = String(r[F.succedent]);
      if (!(key in groupIndex)) {
        groupIndex[key] = groupHeads.length;
        var n = num(r[F.n]), k = num(r[F.a]) + num(r[F.c]);
        var tr = document.createElement('tr');
        tr.className = 'group';
        tr.innerHTML = '<td colspan="' + heads.length + '">' + esc(key) + ' <span class="base">base rate ' +
          fmt('pct', num(r[F.succedent_support])) + ' (' + k + ' of ' + n + ')</span></td>';
        groupHeads.push(tr);
      }
      groupOf[i] = groupIndex[key];
    });
  }
  // Each heading goes before the first row of its group on the page, and
  // is away when none is.
  function placeHeads() {
    if (!grouped) return;
    var placed = groupHeads.map(function () { return false; });
    for (var k = 0; k < order.length; k++) {
      var i = order[k], g = groupOf[i];
      if (placed[g] || !visible[i] || offPage[i]) continue;
      placed[g] = true;
      tbody.insertBefore(groupHeads[g], rowEls[i]);
    }
    groupHeads.forEach(function (tr, g) { if (!placed[g] && tr.parentNode) tr.parentNode.removeChild(tr); });
  }

  function cellsHtml(r) {
    var s = '';
    for (var j = 0; j < cols.length; j++) {
      var c = cols[j], v = r[c.field];
      if (c.kind === 'text') {
        s += '<td class="text">' + items(v) + '</td>';
      } else {
        v = num(v);
        s += '<td data-v="' + v + '">' + fmt(c.kind, v) + '</td>';
      }
    }
    return s;
  }

  // The table body, built as one string (far quicker than node by node).
  // Only the first page gets its cells now; a row off it gets them when it is
  // first displayed, which keeps big tables quick to open.
  var html = new Array(rows.length);
  for (var i = 0; i < rows.length; i++) {
    html[i] = '<tr data-rule="' + esc(rows[i][F.rule]) + '"' +
      (held[i] ? ' class="held' + (i < PAGE ? '"' : ' offpage"') : (i < PAGE ? '' : ' class="offpage"')) +
      '>' + (i < PAGE ? cellsHtml(rows[i]) : '') + '</tr>';
  }
  tbody.innerHTML = html.join('');
  html = null;
  var rowEls = Array.prototype.slice.call(tbody.rows);
  var filled = rows.map(function (_, i) { return i < PAGE; });
  rowEls.forEach(function (tr, i) { tr._i = i; });

  function ruleText(r) { return r[F.antecedent] + ' \u21D2 ' + r[F.succedent]; }

  // ---- Sorting: by the full values of the data, ties in report order. ----
  var order = rows.map(function (_, i) { return i; });  // the rows' current order
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  var sortState = { col: null, dir: 0 };
  function sortBy(col, dir) {
    var k = col.field, kr = F.rule, text = col.kind === 'text';
    order.sort(function (x, y) {
      var vx = rows[x][k], vy = rows[y][k], c;
      if (grouped && groupOf[x] !== groupOf[y]) return groupOf[x] - groupOf[y];
      if (text) {
        c = dir * collator.compare(vx, vy);
      } else {
        vx = num(vx); vy = num(vy);
        var nx = vx !== vx, ny = vy !== vy;
        if (nx || ny) c = nx === ny ? 0 : (nx ? 1 : -1);  // not a number: always last
        else c = vx < vy ? -dir : (vx > vy ? dir : 0);
      }
      return c || rows[x][kr] - rows[y][kr] || x - y;
    });
    heads.forEach(function (th) { th.removeAttribute('aria-sort'); });
    col.th.setAttribute('aria-sort', dir > 0 ? 'ascending' : 'descending');
    sortState.col = col; sortState.dir = dir;
    start = 0;
    // Rows leave the layout before they move: moving laid-out rows costs far more.
    refresh(true);
    var frag = document.createDocumentFragment();
    for (var i = 0; i < order.length; i++) frag.appendChild(rowEls[order[i]]);
    tbody.appendChild(frag);
    refresh(false);
    // The sorted column stays in view, beside the rule's columns that stay
    // at the left.
    var pane = table.parentNode, th = col.th, fixed = stickLeft();
    if (heads.indexOf(th) >= 3 &&
        (th.offsetLeft < pane.scrollLeft + fixed || th.offsetLeft + th.offsetWidth > pane.scrollLeft + pane.clientWidth)) {
      pane.scrollLeft = Math.max(0, th.offsetLeft + th.offsetWidth - pane.clientWidth);
      if (th.offsetLeft < pane.scrollLeft + fixed) pane.scrollLeft = Math.max(0, th.offsetLeft - fixed);
    }
  }
  table.tHead.addEventListener('click', function (e) {
    var th = e.target.closest('th');
    if (!th) return;
    var col = cols[heads.indexOf(th)];
    var dir = sortState.col === col ? -sortState.dir : (col.first === 'asc' ? 1 : -1);
    sortBy(col, dir);
  });

  // ---- Pages: a browser lays out a table of many thousand rows slowly, so
  // only one page of the matching rows is displayed; the others stay in the
  // table with the class "offpage". ----
  var start = 0, matched = rows.length;
  var offPage = rows.map(function (_, i) { return i >= PAGE; });
  var pager = document.getElementById('pager');
  var range = document.getElementById('range');
  var prev = document.getElementById('prev'), next = document.getElementById('next');
  function refresh(allOff) {
    var pos = 0;
    for (var k = 0; k < order.length; k++) {
      var i = order[k], off = true;
      if (visible[i]) { off = allOff || pos < start || pos >= start + PAGE; pos++; }
      if (off !== offPage[i]) {
        offPage[i] = off;
        if (!off && !filled[i]) { rowEls[i].innerHTML = cellsHtml(rows[i]); filled[i] = true; }
        rowEls[i].classList.toggle('offpage', off);
      }
    }
    matched = pos;
    pager.hidden = matched <= PAGE;
    range.textContent = matched === 0 ? '' : 'rows ' + (start + 1) + '\u2013' + Math.min(start + PAGE, matched) + ' of ' + matched;
    prev.disabled = start === 0;
    next.disabled = start + PAGE >= matched;
    if (!allOff) { placeHeads(); stickLeft(); }
  }
  function turn(to) {
    start = Math.max(0, Math.min(to, Math.floor(Math.max(0, matched - 1) / PAGE) * PAGE));
    refresh(false);
    table.parentNode.scrollTop = 0;
  }
  prev.addEventListener('click', function () { turn(start - PAGE); });
  next.addEventListener('click', function () { turn(start + PAGE); });
  // Shows the page that holds row i (a row that matches the filter).
  function pageOf(i) {
    var pos = 0;
    for (var k = 0; k < order.length && order[k] !== i; k++) if (visible[order[k]]) pos++;
    if (pos < start || pos >= start + PAGE) turn(Math.floor(pos / PAGE) * PAGE);
  }

  // ---- The filter: every word typed must occur in the rule. ----
  var filter = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var hay = rows.map(function (r) { return ruleText(r).toLowerCase(); });
  var marks = [];
  // ---- Switches: the rules that a smaller antecedent does as well, and
  // those with an item on a missing value, stay hidden while their switch is
  // on (as it is at the start). A switch appears only when some rule is such.
  var switches = [];
  function addSwitch(field, label) {
    if (F[field] === undefined) return;
    var n = 0;
    for (var i = 0; i < rows.length; i++) if (rows[i][F[field]]) n++;
    if (n === 0) return;
    var box = document.createElement('label');
    box.className = 'switch';
    box.innerHTML = '<input type="checkbox" id="hide-' + field + '" checked> ' + esc(label) + ' (' + n + ')';
    shown.parentNode.insertBefore(box, shown);
    var input = box.firstChild;
    switches.push({ field: F[field], input: input });
    input.addEventListener('change', function () { applyFilter(); });
  }
  addSwitch('redundant', 'hide redundant rules');
  addSwitch('missing', 'hide rules on missing values');

  var heldOnly = document.getElementById('held-only');  // only with holdout data
  function applyFilter() {
    var terms = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    var count = 0;
    for (var i = 0; i < rows.length; i++) {
      var ok = true;
      for (var w = 0; w < switches.length && ok; w++) ok = !(switches[w].input.checked && rows[i][switches[w].field]);
      for (var t = 0; t < terms.length && ok; t++) ok = hay[i].indexOf(terms[t]) >= 0;
      if (ok && heldOnly && heldOnly.checked) ok = held[i];
      if (ok) count++;
      if (ok !== visible[i]) {
        visible[i] = ok;
        rowEls[i].hidden = !ok;
        if (marks[i]) marks[i].classList.toggle('dim', !ok);
      }
    }
    shown.textContent = count === rows.length
      ? rows.length + (rows.length === 1 ? ' rule' : ' rules')
      : count + ' of ' + rows.length + ' rules match';
    start = 0;
    refresh(false);
  }
  var pending = 0;
  filter.addEventListener('input', function () {
    if (rows.length < 3000) { applyFilter(); return; }
    clearTimeout(pending);
    pending = setTimeout(applyFilter, 150);
  });
  if (heldOnly) heldOnly.addEventListener('change', applyFilter);
  applyFilter();

  if (rows.length === 0) return;

  // ---- The plot: support across, confidence up, colour by lift. ----
  var W = 430, H = 400, L = 50, R = 12, T = 10, B = 42;
  var svg = document.getElementById('plot');

  function niceStep(span) {
    var raw = span / 5, p = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10)), m = raw / p;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
  }
  function domain(lo, hi, fromZero) {
    if (!(lo === lo) || !(hi === hi)) { lo = 0; hi = 1; }
    if (fromZero) lo = Math.min(0, lo);
    if (hi - lo < 1e-9) { lo = Math.max(0, lo - 0.05); hi = Math.min(1, hi + 0.05); if (hi - lo < 1e-9) hi = lo + 0.1; }
    var step = niceStep(hi - lo);
    return { lo: Math.floor(lo / step + 1e-9) * step, hi: Math.ceil(hi / step - 1e-9) * step, step: step };
  }
  var sMin = Infinity, sMax = -Infinity, cMin = Infinity, cMax = -Infinity, lMin = Infinity, lMax = -Infinity;
  rows.forEach(function (r) {
    var s = num(r[F.support]), c = num(r[F.confidence]), l = num(r[F.lift]);
    if (isFinite(s)) { sMin = Math.min(sMin, s); sMax = Math.max(sMax, s); }
    if (isFinite(c)) { cMin = Math.min(cMin, c); cMax = Math.max(cMax, c); }
    if (isFinite(l) && l > 0) { lMin = Math.min(lMin, l); lMax = Math.max(lMax, l); }
  });
  if (sMin === Infinity) { sMin = 0; sMax = 1; }
  if (cMin === Infinity) { cMin = 0; cMax = 1; }
  var xd = domain(sMin, sMax, true), yd = domain(cMin, cMax, false);
  function X(v) { return L + (v - xd.lo) / (xd.hi - xd.lo) * (W - L - R); }
  function Y(v) { return H - B - (v - yd.lo) / (yd.hi - yd.lo) * (H - T - B); }
  function pctTick(v, step) {
    var digits = Math.max(0, Math.ceil(-Math.log(step * 100) / Math.LN10 - 1e-9));
    return (v * 100).toFixed(digits) + '%';
  }

  // Lift on a log scale around 1 (independence): blue below, grey at 1,
  // orange to red above; the legend shows the part the rules use.
  var lHas = lMin !== Infinity;
  var lSpan = lHas ? Math.max(Math.abs(Math.log(lMin)), Math.abs(Math.log(lMax)), 1e-9) : 1;
  var STOPS = [[-1, [44, 95, 168]], [-0.5, [111, 159, 216]], [0, [150, 150, 150]],
               [0.35, [236, 161, 66]], [0.7, [222, 93, 47]], [1, [165, 15, 45]]];
  function colourAt(t) {
    t = Math.max(-1, Math.min(1, t));
    for (var i = 1; i < STOPS.length; i++) {
      if (t <= STOPS[i][0]) {
        var a = STOPS[i - 1], b = STOPS[i], u = (t - a[0]) / (b[0] - a[0]);
        var c = a[1].map(function (x, k) { return Math.round(x + (b[1][k] - x) * u); });
        return 'rgb(' + c.join(',') + ')';
      }
    }
    return 'rgb(165,15,45)';
  }
  function liftT(l) {
    if (l === Infinity) return 1;
    if (!(l > 0)) return l === 0 ? -1 : 0;
    return Math.log(l) / lSpan;
  }

  var g = [];
  for (var v = xd.lo; v <= xd.hi + xd.step / 2; v += xd.step) {
    g.push('<line class="grid" x1="' + X(v) + '" x2="' + X(v) + '" y1="' + T + '" y2="' + (H - B) + '"/>');
    g.push('<text x="' + X(v) + '" y="' + (H - B + 16) + '" text-anchor="middle">' + pctTick(v, xd.step) + '</text>');
  }
  for (v = yd.lo; v <= yd.hi + yd.step / 2; v += yd.step) {
    g.push('<line class="grid" x1="' + L + '" x2="' + (W - R) + '" y1="' + Y(v) + '" y2="' + Y(v) + '"/>');
    g.push('<text x="' + (L - 6) + '" y="' + (Y(v) + 4) + '" text-anchor="end">' + pctTick(v, yd.step) + '</text>');
  }
  g.push('<line class="axis" x1="' + L + '" x2="' + (W - R) + '" y1="' + (H - B) + '" y2="' + (H - B) + '"/>');
  g.push('<line class="axis" x1="' + L + '" x2="' + L + '" y1="' + T + '" y2="' + (H - B) + '"/>');
  g.push('<text class="label" x="' + ((L + W - R) / 2) + '" y="' + (H - 8) + '" text-anchor="middle">support</text>');
  g.push('<text class="label" transform="translate(14 ' + ((T + H - B) / 2) + ') rotate(-90)" text-anchor="middle">confidence</text>');

  // Marks drawn from weakest to strongest lift, so strong rules stay on top.
  var draw = rows.map(function (_, i) { return i; });
  draw.sort(function (x, y) { return liftT(num(rows[x][F.lift])) - liftT(num(rows[y][F.lift])) || x - y; });
  var radius = rows.length > 20000 ? 1.6 : rows.length > 2000 ? 2.6 : 4.5;
  // Rules with the same support and confidence would share one point: they
  // are spread on a spiral around it (the first at the point itself), so
  // that no mark hides another, and the tooltip says how many share it.
  var at = new Array(rows.length), shared = new Array(rows.length), group = {};
  rows.forEach(function (r, i) {
    var s = num(r[F.support]), c = num(r[F.confidence]);
    at[i] = [isFinite(s) ? X(s) : L, isFinite(c) ? Y(c) : H - B];
    var key = at[i][0].toFixed(1) + ',' + at[i][1].toFixed(1);
    (group[key] = group[key] || []).push(i);
  });
  // A mark that would cover an earlier one (rules in the page's order) takes
  // the first free place (no placed mark within a diameter) on a spiral
  // around its point, inside the plot; a grid of cells one diameter wide
  // finds the neighbours.
  var cell = 2 * radius, grid = {};
  function cellKey(x, y) { return Math.floor(x / cell) + ',' + Math.floor(y / cell); }
  function place(p) { (grid[cellKey(p[0], p[1])] = grid[cellKey(p[0], p[1])] || []).push(p); }
  function isFree(x, y) {
    var gx = Math.floor(x / cell), gy = Math.floor(y / cell);
    for (var dx = -1; dx <= 1; dx++) {
      for (var dy = -1; dy <= 1; dy++) {
        var near = grid[(gx + dx) + ',' + (gy + dy)] || [];
        for (var q = 0; q < near.length; q++) {
          var ex = near[q][0] - x, ey = near[q][1] - y;
          if (ex * ex + ey * ey < cell * cell * 0.98) return false;
        }
      }
    }
    return true;
  }
  // Up to 2000 rules no mark may hide another; beyond, only marks on the
  // very same point move (there are too many to give each a place of its own).
  var exactOnly = rows.length > 2000, keys = new Array(rows.length);
  Object.keys(group).forEach(function (key) {
    group[key].forEach(function (i) { shared[i] = group[key].length; keys[i] = key; });
  });
  // The marks of one point go on along one spiral (each group keeps where
  // it stopped), and a search gives up after a bounded number of places, so
  // that a big page with many rules on one point still opens quickly.
  var cursor = {}, tries = exactOnly ? 60 : 4000;
  for (var i = 0; i < rows.length; i++) {
    var x0 = at[i][0], y0 = at[i][1], best = at[i], key = keys[i];
    if (group[key][0] === i && (exactOnly || isFree(x0, y0))) { place(best); continue; }
    var k = cursor[key] || 0;
    for (var n = 0; n < tries; n++) {
      k++;
      var angle = k * 2.399963, dist = radius * 0.9 * Math.sqrt(k);
      var x = x0 + dist * Math.cos(angle), y = y0 + dist * Math.sin(angle);
      if (x < L || x > W - R || y < T || y > H - B) continue;
      best = [x, y];
      if (isFree(x, y)) break;
    }
    cursor[key] = k;
    at[i] = best;
    place(best);
  }
  keys = null;
  group = null;
  var m = new Array(draw.length);
  for (var k = 0; k < draw.length; k++) {
    var r = rows[draw[k]];
    var s = num(r[F.support]), c = num(r[F.confidence]);
    var cx = at[draw[k]][0], cy = at[draw[k]][1];
    m[k] = '<circle data-rule="' + esc(r[F.rule]) + (held[draw[k]] ? '" class="held' : '') + '" cx="' + cx.toFixed(1) + '" cy="' + cy.toFixed(1) +
      '" r="' + radius + '" fill="' + colourAt(liftT(num(r[F.lift]))) + '"><title>' + esc(ruleText(r)) +
      ' (support ' + fmt('pct', s) + ', confidence ' + fmt('pct', c) + ', lift ' + fmt('fix3', num(r[F.lift])) +
      (shared[draw[k]] > 1 ? '; ' + shared[draw[k]] + ' rules share this point' : '') + ')</title></circle>';
  }
  svg.innerHTML = g.join('') + '<g id="marks"' + (rows.length > 2000 ? ' class="dense"' : '') + '>' +
    m.join('') + '</g><circle id="focus" r="0" cx="-10" cy="-10"/>';
  m = g = null;
  var markG = document.getElementById('marks');
  var focus = document.getElementById('focus');
  Array.prototype.forEach.call(markG.children, function (el, k) {
    el._i = draw[k];
    marks[draw[k]] = el;
    if (!visible[draw[k]]) el.classList.add('dim');
  });

  // The legend: a bar of the colours the rules' lifts use.
  var legend = document.getElementById('legend');
  if (lHas) {
    var lw = 250, t0 = liftT(lMin), t1 = liftT(lMax), stops = '';
    for (var q = 0; q <= 16; q++) {
      stops += '<stop offset="' + (q / 16) + '" stop-color="' + colourAt(t0 + (t1 - t0) * q / 16) + '"/>';
    }
    var ticks = [lMin, lMax];
    if (lMin < 1 && lMax > 1) ticks.push(1);
    var tx = ticks.map(function (l) {
      var x = t1 > t0 ? (liftT(l) - t0) / (t1 - t0) * lw : lw / 2;
      return '<line x1="' + (x + 1) + '" x2="' + (x + 1) + '" y1="14" y2="24" stroke="#656d76"/>' +
        '<text x="' + (x + 1) + '" y="37" text-anchor="middle" fill="#656d76" font-size="11">' + fmt('fix3', l) + '</text>';
    }).join('');
    legend.innerHTML = '<svg width="' + (lw + 60) + '" height="42" viewBox="-24 0 ' + (lw + 60) + ' 42">' +
      '<defs><linearGradient id="liftbar">' + stops + '</linearGradient></defs>' +
      '<text x="-4" y="23" text-anchor="end" fill="#1f2328" font-size="12">lift</text>' +
      '<rect x="1" y="12" width="' + lw + '" height="11" rx="2" fill="url(#liftbar)"/>' + tx + '</svg>';
  }

  // ---- The tooltip and the link between marks and rows. ----
  var tip = document.getElementById('tip');
  var stashed = null;  // the <title> of the mark under the pointer, kept aside
  function showFocus(i) {
    var el = marks[i];
    if (!el || !visible[i]) { focus.setAttribute('r', 0); return; }
    focus.setAttribute('cx', el.getAttribute('cx'));
    focus.setAttribute('cy', el.getAttribute('cy'));
    focus.setAttribute('r', radius + 3);
  }
  function tipHtml(i) {
    var r = rows[i];
    // One figure a line, so that the tooltip stays about as narrow as the plot.
    function line(label, text) { return '<tr><td>' + label + '</td><td>' + text + '</td></tr>'; }
    function cell(name, kind, label) { return line(label || name, fmt(kind, num(r[F[name]]))); }
    function cells(names) { return names.map(function (n) { return esc(r[F[n]]); }).join(' '); }
    return '<div class="rule">' + esc(r[F.antecedent]) + ' <span class="then">\u21D2</span> ' + esc(r[F.succedent]) +
      '</div><table>' +
      cell('support', 'pct') + cell('confidence', 'pct') + cell('lift', 'fix3') + cell('conviction', 'fix3') +
      cell('p_value', 'p', 'p') + cell('p_adjusted', 'p', 'p adjusted') +
      line('a b c d', cells(['a', 'b', 'c', 'd'])) +
      (F.holdout_p_adjusted === undefined ? '' :
        cell('holdout_confidence', 'pct', 'holdout confidence') + cell('holdout_lift', 'fix3', 'holdout lift') +
        cell('holdout_p_adjusted', 'p', 'holdout p adjusted') +
        line('holdout a b c d', cells(['holdout_a', 'holdout_b', 'holdout_c', 'holdout_d']))) +
      (F.productive_p === undefined ? '' : cell('productive_p', 'p', 'productive p')) +
      line('rule', esc(r[F.rule])) + '</table>' +
      (shared[i] > 1 ? '<div class="share">' + shared[i] + ' rules share this point</div>' : '');
  }
  var tablePane = document.getElementById('table-pane');
  function placeTip(e) {
    // Under the pointer (over it near the bottom), never over the table:
    // beside it the tooltip keeps to the plot's column, no wider than that;
    // above it (a narrow window) it stays above the table's top.
    var box = svg.getBoundingClientRect(), table = tablePane.getBoundingClientRect();
    var beside = table.left >= box.right;
    var lo = Math.max(4, box.left), hi = beside ? table.left - 6 : window.innerWidth - 4;
    tip.style.maxWidth = beside ? Math.max(0, hi - lo) + 'px' : '';
    var w = tip.offsetWidth, h = tip.offsetHeight;
    var x = Math.max(lo, Math.min(e.clientX - w / 2, hi - w));
    var bottom = window.innerHeight - 4;
    if (!beside && table.top - 4 < bottom) bottom = table.top - 4;
    var y = e.clientY + 16;
    if (y + h > bottom) y = Math.max(4, e.clientY - h - 16);
    tip.style.left = x + 'px'; tip.style.top = y + 'px';
  }
  markG.addEventListener('mouseover', function (e) {
    var el = e.target.closest('circle');
    if (!el) return;
    var i = el._i;
    if (el.firstChild && el.firstChild.nodeName === 'title') { stashed = el.firstChild; el.removeChild(stashed); }
    tip.innerHTML = tipHtml(i);
    tip.hidden = false;
    placeTip(e);
    showFocus(i);
    rowEls[i].classList.add('hot');
  });
  markG.addEventListener('mousemove', function (e) { if (!tip.hidden) placeTip(e); });
  markG.addEventListener('mouseout', function (e) {
    var el = e.target.closest('circle');
    if (!el) return;
    if (stashed) { el.insertBefore(stashed, el.firstChild); stashed = null; }
    tip.hidden = true;
    focus.setAttribute('r', 0);
    rowEls[el._i].classList.remove('hot');
  });
  markG.addEventListener('click', function (e) {
    var el = e.target.closest('circle');
    if (!el) return;
    var tr = rowEls[el._i];
    pageOf(el._i);
    tr.scrollIntoView({ block: 'center' });
    tr.classList.add('flash');
    setTimeout(function () { tr.classList.remove('flash'); }, 900);
  });
  tbody.addEventListener('mouseover', function (e) {
    var tr = e.target.closest('tr');
    if (tr) showFocus(tr._i);
  });
  tbody.addEventListener('mouseleave', function () { focus.setAttribute('r', 0); });
})();
