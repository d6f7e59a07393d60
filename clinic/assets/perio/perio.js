// The periodontal chart: both arches in FDI order, six sites a tooth (three buccal, three
// lingual or palatal), pocket depth and gingival margin per site with the clinical
// attachment level derived (depth minus margin; a negative margin is recession), bleeding
// and plaque per site, missing and implant per tooth, mobility per tooth and furcation on
// the molars. Keyboard first: a digit enters the value under the cursor and moves it to the
// next site along the clinical path (upper buccal from the patient's right to left, upper
// palatal back, lower lingual, lower buccal back), skipping missing teeth; b (or .) and p
// then record bleeding and plaque on the site just charted, Shift+B and Shift+P take them
// away, and a click on a mark's dot switches it.
//
//   QuorvelPerio.mount(element, {teeth, ar, onChange})
//
// `teeth` maps tooth numbers to {pd: [6], gm: [6], b: [6], p: [6], x, i, m, f: [2]}; sites
// 0-2 are buccal and 3-5 lingual, each side distal, central, mesial. Keys the chart does not
// know are kept. After every change onChange(teeth, summary) gets the whole teeth object and
// the summary {pd, cal, bop, plaque, pd4, pd6, sites, teeth} over the sites of present teeth.
(function () {
    'use strict';

    const UPPER = [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28];
    const LOWER = [48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38];
    // The four rows of sites, in the order of the clinical path, each walked left to right
    // (+1) or back (-1) across the chart as drawn.
    const ROWS = [
        {id: 'ub', arch: UPPER, side: 0, step: 1},
        {id: 'up', arch: UPPER, side: 1, step: -1},
        {id: 'll', arch: LOWER, side: 1, step: 1},
        {id: 'lb', arch: LOWER, side: 0, step: -1},
    ];
    // The rows of values as drawn top to bottom (what Up and Down walk through).
    const LINES = [
        ['ub', 'gm'], ['ub', 'pd'], ['up', 'pd'], ['up', 'gm'],
        ['ll', 'gm'], ['ll', 'pd'], ['lb', 'pd'], ['lb', 'gm'],
    ];
    const COLS = 48;

    const TEXT = {
        ar: {
            upper: 'الفك العلوي', lower: 'الفك السفلي', buccal: 'دهليزي', palatal: 'حنكي',
            lingual: 'لساني', pd: 'عمق الجيب', gm: 'حافة اللثة', marks: 'نزف / بلاك',
            fur: 'المفترق', mob: 'الحركة', tooth: 'السن', implant: 'زرعة', missing: 'مفقود',
            help: 'الأرقام: العمق · b أو . نزف · p بلاك (مع Shift للإزالة) · x مفقود · i زرعة · m حركة · f مفترق · Enter رقم من خانتين',
        },
        en: {
            upper: 'Upper', lower: 'Lower', buccal: 'Buccal', palatal: 'Palatal',
            lingual: 'Lingual', pd: 'Probing depth', gm: 'Gingival margin', marks: 'Bleeding / plaque',
            fur: 'Furcation', mob: 'Mobility', tooth: 'Tooth', implant: 'Implant', missing: 'Missing',
            help: 'Digits: depth · b or . bleeding · p plaque (Shift removes) · x missing · i implant · m mobility · f furcation · Enter two digits',
        },
    };

    const molar = (t) => t % 10 >= 6;
    // Quadrants 1 and 4 stand on the left of the chart: their sites run distal to mesial
    // from left to right; quadrants 2 and 3 the other way.
    const leftHalf = (t) => Math.floor(t / 10) === 1 || Math.floor(t / 10) === 4;
    const siteOf = (row, col) => {
        const tooth = row.arch[Math.floor(col / 3)];
        const k = col % 3;
        return {tooth: tooth, site: row.side * 3 + (leftHalf(tooth) ? k : 2 - k)};
    };
    const colOf = (arch, tooth, site) => {
        const k = site % 3;
        return arch.indexOf(tooth) * 3 + (leftHalf(tooth) ? k : 2 - k);
    };
    const rowById = (id) => ROWS.find((r) => r.id === id);
    const isNum = (v) => typeof v === 'number' && isFinite(v);
    const flag = (v) => v === 1 || v === true;
    const round1 = (v) => Math.round(v * 10) / 10;

    function blankTooth() {
        return {pd: [null, null, null, null, null, null], gm: [null, null, null, null, null, null],
                b: [0, 0, 0, 0, 0, 0], p: [0, 0, 0, 0, 0, 0], x: 0, i: 0, m: 0, f: [0, 0]};
    }

    function normalise(input) {
        const teeth = {};
        for (const t of UPPER.concat(LOWER)) {
            const given = input && typeof input[String(t)] === 'object' && input[String(t)]
                ? input[String(t)] : {};
            const tooth = Object.assign(blankTooth(), given);
            for (const key of ['pd', 'gm']) {
                const list = Array.isArray(given[key]) ? given[key] : [];
                tooth[key] = [0, 1, 2, 3, 4, 5].map((s) => (isNum(list[s]) ? list[s] : null));
            }
            for (const key of ['b', 'p']) {
                const list = Array.isArray(given[key]) ? given[key] : [];
                tooth[key] = [0, 1, 2, 3, 4, 5].map((s) => (flag(list[s]) ? 1 : 0));
            }
            const fur = Array.isArray(given.f) ? given.f : [];
            tooth.f = [0, 1].map((s) => (isNum(fur[s]) ? fur[s] : 0));
            tooth.x = flag(given.x) ? 1 : 0;
            tooth.i = flag(given.i) ? 1 : 0;
            tooth.m = isNum(given.m) ? given.m : 0;
            teeth[t] = tooth;
        }
        return teeth;
    }

    // What is kept: the teeth that hold anything.
    function exported(teeth) {
        const out = {};
        for (const t of UPPER.concat(LOWER)) {
            const tooth = teeth[t];
            const used = tooth.x || tooth.i || tooth.m || tooth.f.some((v) => v) ||
                tooth.pd.some(isNum) || tooth.gm.some(isNum) || tooth.b.some((v) => v) ||
                tooth.p.some((v) => v) ||
                Object.keys(tooth).some((k) => !(k in blankTooth()));
            if (used) out[String(t)] = JSON.parse(JSON.stringify(tooth));
        }
        return out;
    }

    // The figures over the sites of present teeth (implants count; missing teeth do not). A
    // site is examined when it has a depth or a mark; the means are over the sites with a
    // depth, the percentages over the examined sites.
    function summarise(teeth) {
        let depths = 0, pdSum = 0, calSum = 0, examined = 0, bleeding = 0, plaque = 0;
        let pd4 = 0, pd6 = 0, present = 0;
        for (const t of UPPER.concat(LOWER)) {
            const tooth = teeth[t];
            if (tooth.x) continue;
            present += 1;
            for (let s = 0; s < 6; s++) {
                const pd = tooth.pd[s];
                if (isNum(pd)) {
                    depths += 1;
                    pdSum += pd;
                    calSum += pd - (isNum(tooth.gm[s]) ? tooth.gm[s] : 0);
                    if (pd >= 6) pd6 += 1;
                    else if (pd >= 4) pd4 += 1;
                }
                if (isNum(pd) || tooth.b[s] || tooth.p[s]) {
                    examined += 1;
                    if (tooth.b[s]) bleeding += 1;
                    if (tooth.p[s]) plaque += 1;
                }
            }
        }
        const out = {pd4: pd4, pd6: pd6, sites: examined, teeth: present};
        if (depths > 0) {
            out.pd = round1(pdSum / depths);
            out.cal = round1(calSum / depths);
        }
        if (examined > 0) {
            out.bop = Math.round((100 * bleeding) / examined);
            out.plaque = Math.round((100 * plaque) / examined);
        }
        return out;
    }

    function el(tag, cls, text) {
        const e = document.createElement(tag);
        if (cls) e.className = cls;
        if (text !== undefined) e.textContent = text;
        return e;
    }
    const SVG = 'http://www.w3.org/2000/svg';
    function svg(tag, attrs) {
        const e = document.createElementNS(SVG, tag);
        for (const k in attrs) e.setAttribute(k, attrs[k]);
        return e;
    }

    function mount(element, options) {
        const ar = !!(options && options.ar);
        const T = ar ? TEXT.ar : TEXT.en;
        const onChange = options && typeof options.onChange === 'function' ? options.onChange : null;
        const teeth = normalise(options && options.teeth);
        const cursor = {row: 'ub', field: 'pd', col: 0};
        let last = null; // the site the last digit went to: where b and p go
        let minus = false; // a "-" typed in a margin cell, waiting for its digit
        let editor = null;
        let reveal = false; // the next drawing brings the cursor into view

        element.innerHTML = '';
        const chart = el('div', 'perio' + (ar ? ' ar' : ''));
        chart.setAttribute('dir', 'ltr');
        chart.tabIndex = 0;
        element.appendChild(chart);
        const cells = {}; // "row:field:col" -> cell

        function changed() {
            if (onChange) onChange(exported(teeth), summarise(teeth));
        }

        function label(text, cls) {
            const l = el('div', 'lbl' + (cls ? ' ' + cls : ''), text);
            l.setAttribute('dir', ar ? 'rtl' : 'ltr');
            return l;
        }
        // A line of the grid: its label at the reading start (the right in Arabic), then one
        // cell per site or per tooth.
        function line(cls, text) {
            const l = el('div', 'line ' + cls);
            const body = el('div', 'cells');
            if (ar) {
                l.appendChild(body);
                l.appendChild(label(text));
            } else {
                l.appendChild(label(text));
                l.appendChild(body);
            }
            chart.appendChild(l);
            return body;
        }

        function siteLine(row, field, text) {
            const body = line('sites ' + field, text);
            for (let col = 0; col < COLS; col++) {
                const c = el('div', 'cell ' + field);
                const at = siteOf(row, col);
                c.dataset.row = row.id;
                c.dataset.field = field;
                c.dataset.tooth = at.tooth;
                c.dataset.site = at.site;
                if (col % 3 === 2) c.classList.add('edge');
                c.addEventListener('mousedown', (e) => {
                    e.preventDefault();
                    move(row.id, field, col, true);
                });
                cells[row.id + ':' + field + ':' + col] = c;
                body.appendChild(c);
            }
        }

        function marksLine(row) {
            const body = line('sites marks', T.marks);
            for (let col = 0; col < COLS; col++) {
                const c = el('div', 'cell mark');
                const at = siteOf(row, col);
                c.dataset.row = row.id;
                c.dataset.tooth = at.tooth;
                c.dataset.site = at.site;
                if (col % 3 === 2) c.classList.add('edge');
                const b = el('span', 'dot bleed');
                const p = el('span', 'dot plaque');
                b.title = ar ? 'نزف' : 'Bleeding';
                p.title = ar ? 'بلاك' : 'Plaque';
                b.addEventListener('mousedown', (e) => {
                    e.preventDefault();
                    toggle(at.tooth, at.site, 'b');
                });
                p.addEventListener('mousedown', (e) => {
                    e.preventDefault();
                    toggle(at.tooth, at.site, 'p');
                });
                c.appendChild(b);
                c.appendChild(p);
                cells[row.id + ':mark:' + col] = c;
                body.appendChild(c);
            }
        }

        function toothLine(arch, cls, text, fill) {
            const body = line('teeth ' + cls, text);
            for (const t of arch) {
                const c = el('div', 'tcell ' + cls);
                c.dataset.tooth = t;
                fill(c, t);
                body.appendChild(c);
            }
        }

        function furLine(arch, side) {
            toothLine(arch, 'fur', T.fur, (c, t) => {
                c.dataset.side = side;
                if (!molar(t)) {
                    c.classList.add('none');
                    return;
                }
                c.addEventListener('mousedown', (e) => {
                    e.preventDefault();
                    teeth[t].f[side] = (teeth[t].f[side] + 1) % 4;
                    draw();
                    changed();
                });
            });
        }

        function graph(arch, side, lower) {
            const body = line('graph', (side === 0 ? T.buccal : (lower ? T.lingual : T.palatal)));
            const box = svg('svg', {viewBox: '0 0 480 60', preserveAspectRatio: 'none', class: 'plot'});
            box.dataset.arch = lower ? 'lower' : 'upper';
            box.dataset.side = side;
            body.appendChild(box);
            return box;
        }

        // Upper arch: buccal values, the buccal drawing, the tooth numbers, the palatal
        // drawing and the palatal values; the lower arch mirrors it with lingual above.
        chart.appendChild(el('div', 'arch', T.upper));
        const ub = rowById('ub'), up = rowById('up'), ll = rowById('ll'), lb = rowById('lb');
        toothLine(UPPER, 'mob', T.mob, (c, t) => {
            c.addEventListener('mousedown', (e) => {
                e.preventDefault();
                teeth[t].m = (teeth[t].m + 1) % 4;
                draw();
                changed();
            });
        });
        furLine(UPPER, 0);
        marksLine(ub);
        siteLine(ub, 'gm', T.gm);
        siteLine(ub, 'pd', T.pd);
        const plots = [];
        plots.push({box: graph(UPPER, 0, false), arch: UPPER, side: 0, lower: false});
        toothLine(UPPER, 'num', T.tooth, numberCell);
        plots.push({box: graph(UPPER, 1, false), arch: UPPER, side: 1, lower: false});
        siteLine(up, 'pd', T.pd);
        siteLine(up, 'gm', T.gm);
        marksLine(up);
        furLine(UPPER, 1);

        chart.appendChild(el('div', 'arch', T.lower));
        furLine(LOWER, 1);
        marksLine(ll);
        siteLine(ll, 'gm', T.gm);
        siteLine(ll, 'pd', T.pd);
        plots.push({box: graph(LOWER, 1, true), arch: LOWER, side: 1, lower: true});
        toothLine(LOWER, 'num', T.tooth, numberCell);
        plots.push({box: graph(LOWER, 0, true), arch: LOWER, side: 0, lower: true});
        siteLine(lb, 'pd', T.pd);
        siteLine(lb, 'gm', T.gm);
        marksLine(lb);
        furLine(LOWER, 0);
        toothLine(LOWER, 'mob', T.mob, (c, t) => {
            c.addEventListener('mousedown', (e) => {
                e.preventDefault();
                teeth[t].m = (teeth[t].m + 1) % 4;
                draw();
                changed();
            });
        });
        const help = el('div', 'help', T.help);
        help.setAttribute('dir', ar ? 'rtl' : 'ltr');
        chart.appendChild(help);

        function numberCell(c, t) {
            c.appendChild(el('span', 'no', String(t)));
            const tag = el('span', 'tag');
            c.appendChild(tag);
            c.title = ar ? 'نقرة: مفقود · نقرة مع Shift: زرعة' : 'Click: missing · Shift+click: implant';
            c.addEventListener('mousedown', (e) => {
                e.preventDefault();
                if (e.shiftKey) teeth[t].i = teeth[t].i ? 0 : 1;
                else teeth[t].x = teeth[t].x ? 0 : 1;
                if (teeth[t].x) teeth[t].i = 0;
                landOnPresent();
                draw();
                changed();
            });
        }

        function present(row, col) {
            return !teeth[siteOf(rowById(row), col).tooth].x;
        }

        // The path as (row, col) pairs.
        const path = [];
        for (const r of ROWS)
            for (let k = 0; k < COLS; k++) path.push([r.id, r.step > 0 ? k : COLS - 1 - k]);
        function pathIndex() {
            return path.findIndex((p) => p[0] === cursor.row && p[1] === cursor.col);
        }
        function stepPath(direction) {
            for (let k = pathIndex() + direction; k >= 0 && k < path.length; k += direction) {
                if (present(path[k][0], path[k][1])) {
                    cursor.row = path[k][0];
                    cursor.col = path[k][1];
                    return true;
                }
            }
            return false;
        }
        function landOnPresent() {
            if (present(cursor.row, cursor.col)) return;
            if (!stepPath(1)) stepPath(-1);
        }

        function move(row, field, col, byHand) {
            cursor.row = row;
            cursor.field = field;
            cursor.col = col;
            if (byHand) {
                last = null;
                minus = false;
            }
            landOnPresent();
            closeEditor();
            draw();
        }

        function toggle(tooth, site, key) {
            if (teeth[tooth].x) return;
            teeth[tooth][key][site] = teeth[tooth][key][site] ? 0 : 1;
            draw();
            changed();
        }

        function mark(tooth, site, key, value) {
            if (teeth[tooth].x || teeth[tooth][key][site] === value) return;
            teeth[tooth][key][site] = value;
            draw();
            changed();
        }

        function setValue(value) {
            const at = siteOf(rowById(cursor.row), cursor.col);
            if (teeth[at.tooth].x) return;
            teeth[at.tooth][cursor.field][at.site] = value;
            last = at;
            minus = false;
            stepPath(1);
            draw();
            changed();
        }

        function clearValue() {
            const at = siteOf(rowById(cursor.row), cursor.col);
            teeth[at.tooth][cursor.field][at.site] = null;
            last = null;
            minus = false;
            draw();
            changed();
        }

        function openEditor() {
            const cell = cells[cursor.row + ':' + cursor.field + ':' + cursor.col];
            if (!cell) return;
            closeEditor();
            editor = el('input', 'editor');
            editor.setAttribute('inputmode', 'numeric');
            cell.appendChild(editor);
            editor.focus();
            editor.addEventListener('keydown', (e) => {
                e.stopPropagation();
                if (e.key === 'Enter') {
                    e.preventDefault();
                    const v = parseInt(editor.value.replace(/[٠-٩]/g, (d) => '٠١٢٣٤٥٦٧٨٩'.indexOf(d)), 10);
                    closeEditor();
                    chart.focus();
                    if (isFinite(v) && (cursor.field === 'gm' ? Math.abs(v) <= 20 : v >= 0 && v <= 20))
                        setValue(v);
                } else if (e.key === 'Escape') {
                    e.preventDefault();
                    closeEditor();
                    chart.focus();
                }
            });
        }
        function closeEditor() {
            if (editor && editor.parentNode) editor.parentNode.removeChild(editor);
            editor = null;
        }

        chart.addEventListener('keydown', (e) => {
            if (e.ctrlKey || e.altKey || e.metaKey) return;
            reveal = true;
            const key = e.key;
            const at = siteOf(rowById(cursor.row), cursor.col);
            const digit = '0123456789'.indexOf(key) >= 0 ? Number(key)
                : '٠١٢٣٤٥٦٧٨٩'.indexOf(key) >= 0 ? '٠١٢٣٤٥٦٧٨٩'.indexOf(key) : -1;
            let handled = true;
            if (digit >= 0) {
                setValue(cursor.field === 'gm' && minus ? -digit : digit);
            } else if (key === '-' && cursor.field === 'gm') {
                minus = !minus;
                draw();
            } else if (key === 'b' || key === 'B' || key === '.' || key === 'p' || key === 'P') {
                // b (or .) and p record the mark on the site just charted, or the one under
                // the cursor after a move by hand; with Shift they take it away.
                const target = last || at;
                mark(target.tooth, target.site, key === 'p' || key === 'P' ? 'p' : 'b',
                     key === 'B' || key === 'P' ? 0 : 1);
            } else if (key === 'x' || key === 'X') {
                teeth[at.tooth].x = teeth[at.tooth].x ? 0 : 1;
                if (teeth[at.tooth].x) teeth[at.tooth].i = 0;
                last = null;
                landOnPresent();
                draw();
                changed();
            } else if (key === 'i' || key === 'I') {
                teeth[at.tooth].i = teeth[at.tooth].i ? 0 : 1;
                draw();
                changed();
            } else if (key === 'm' || key === 'M') {
                teeth[at.tooth].m = (teeth[at.tooth].m + 1) % 4;
                draw();
                changed();
            } else if (key === 'f' || key === 'F') {
                if (molar(at.tooth)) {
                    const side = at.site < 3 ? 0 : 1;
                    teeth[at.tooth].f[side] = (teeth[at.tooth].f[side] + 1) % 4;
                    draw();
                    changed();
                }
            } else if (key === 'Backspace' || key === 'Delete') {
                clearValue();
            } else if (key === 'Tab') {
                last = null;
                minus = false;
                stepPath(e.shiftKey ? -1 : 1);
                draw();
            } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
                const d = key === 'ArrowLeft' ? -1 : 1;
                for (let c = cursor.col + d; c >= 0 && c < COLS; c += d) {
                    if (present(cursor.row, c)) {
                        move(cursor.row, cursor.field, c, true);
                        break;
                    }
                }
            } else if (key === 'ArrowUp' || key === 'ArrowDown') {
                const k = LINES.findIndex((l) => l[0] === cursor.row && l[1] === cursor.field);
                const next = LINES[k + (key === 'ArrowUp' ? -1 : 1)];
                if (next) move(next[0], next[1], cursor.col, true);
            } else if (key === 'Enter') {
                openEditor();
            } else {
                handled = false;
            }
            if (handled) e.preventDefault();
        });

        function depthClass(v) {
            if (!isNum(v)) return '';
            if (v >= 6) return 'deep';
            if (v >= 4) return 'mid';
            return '';
        }

        function drawPlot(p) {
            const box = p.box;
            while (box.firstChild) box.removeChild(box.firstChild);
            // Millimetres to drawing units; the amelocemental junction at mid height. Upper
            // crowns point down and lower crowns up: coronal is down above, up below.
            const mm = 3.2, cej = p.lower ? 36 : 24, dir = p.lower ? -1 : 1;
            const y = (c) => Math.max(1, Math.min(59, cej + dir * c * mm));
            for (let k = 0; k < 16; k++) {
                const t = p.arch[k];
                const x0 = k * 30;
                const tooth = teeth[t];
                const crown = p.lower ? 'M' + (x0 + 7) + ' ' + (cej) + ' L' + (x0 + 6) + ' ' + (cej - 10) +
                    ' Q' + (x0 + 15) + ' ' + (cej - 16) + ' ' + (x0 + 24) + ' ' + (cej - 10) + ' L' + (x0 + 23) + ' ' + cej
                    : 'M' + (x0 + 7) + ' ' + cej + ' L' + (x0 + 6) + ' ' + (cej + 10) +
                    ' Q' + (x0 + 15) + ' ' + (cej + 16) + ' ' + (x0 + 24) + ' ' + (cej + 10) + ' L' + (x0 + 23) + ' ' + cej;
                const tip = p.lower ? 59 : 1;
                const root = molar(t)
                    ? 'M' + (x0 + 7) + ' ' + cej + ' L' + (x0 + 10) + ' ' + tip + ' M' + (x0 + 15) + ' ' + (cej + dir * -8) +
                      ' L' + (x0 + 12) + ' ' + tip + ' M' + (x0 + 15) + ' ' + (cej + dir * -8) + ' L' + (x0 + 18) + ' ' + tip +
                      ' M' + (x0 + 23) + ' ' + cej + ' L' + (x0 + 20) + ' ' + tip
                    : 'M' + (x0 + 7) + ' ' + cej + ' L' + (x0 + 14) + ' ' + tip + ' L' + (x0 + 16) + ' ' + tip + ' L' + (x0 + 23) + ' ' + cej;
                if (tooth.x) {
                    box.appendChild(svg('path', {d: 'M' + (x0 + 8) + ' 10 L' + (x0 + 22) + ' 50 M' + (x0 + 22) + ' 10 L' + (x0 + 8) + ' 50', class: 'gone'}));
                    continue;
                }
                if (tooth.i) {
                    box.appendChild(svg('path', {d: crown, class: 'crown'}));
                    let screw = '';
                    for (let s = 0; s < 5; s++) {
                        const yy = cej - dir * (4 + s * 6);
                        screw += 'M' + (x0 + 10) + ' ' + yy + ' L' + (x0 + 20) + ' ' + (yy - dir * 2) + ' ';
                    }
                    box.appendChild(svg('rect', {x: x0 + 11, y: p.lower ? cej : 2, width: 8, height: p.lower ? 57 - cej : cej - 2, class: 'post'}));
                    box.appendChild(svg('path', {d: screw, class: 'thread'}));
                } else {
                    box.appendChild(svg('path', {d: crown + ' ' + root, class: 'tooth'}));
                }
            }
            box.appendChild(svg('line', {x1: 0, y1: cej, x2: 480, y2: cej, class: 'cej'}));
            // The gingival line and the pocket line, broken at missing teeth.
            const runs = [[]];
            for (let k = 0; k < 16; k++) {
                const t = p.arch[k];
                if (teeth[t].x) {
                    runs.push([]);
                    continue;
                }
                for (let j = 0; j < 3; j++) {
                    const col = k * 3 + j;
                    const site = siteOf({arch: p.arch, side: p.side}, col).site;
                    const gm = teeth[t].gm[site];
                    const pd = teeth[t].pd[site];
                    runs[runs.length - 1].push({x: k * 30 + 5 + j * 10, gm: isNum(gm) ? gm : 0, pd: pd});
                }
            }
            for (const run of runs) {
                if (!run.length) continue;
                const hasDepth = run.some((s) => isNum(s.pd));
                if (hasDepth) {
                    let area = '';
                    run.forEach((s, n) => { area += (n ? ' L' : 'M') + s.x + ' ' + y(s.gm); });
                    for (let n = run.length - 1; n >= 0; n--) {
                        const s = run[n];
                        area += ' L' + s.x + ' ' + y(s.gm - (isNum(s.pd) ? s.pd : 0));
                    }
                    box.appendChild(svg('path', {d: area + ' Z', class: 'pocket-area'}));
                    let pocket = '';
                    run.forEach((s, n) => { pocket += (n ? ' L' : 'M') + s.x + ' ' + y(s.gm - (isNum(s.pd) ? s.pd : 0)); });
                    box.appendChild(svg('path', {d: pocket, class: 'pocket-line'}));
                }
                let gum = '';
                run.forEach((s, n) => { gum += (n ? ' L' : 'M') + s.x + ' ' + y(s.gm); });
                box.appendChild(svg('path', {d: gum, class: 'gum-line'}));
            }
        }

        function draw() {
            for (const key in cells) {
                const c = cells[key];
                const [rowId, field, colText] = key.split(':');
                const col = Number(colText);
                const row = rowById(rowId);
                const at = siteOf(row, col);
                const tooth = teeth[at.tooth];
                c.classList.toggle('missing', !!tooth.x);
                if (field === 'mark') {
                    c.classList.toggle('b', !!tooth.b[at.site]);
                    c.classList.toggle('p', !!tooth.p[at.site]);
                    continue;
                }
                const v = tooth[field][at.site];
                const here = cursor.row === rowId && cursor.field === field && cursor.col === col;
                let shown = isNum(v) ? String(v) : '';
                if (here && minus) shown = '-';
                if (!editor || editor.parentNode !== c) c.textContent = tooth.x ? '' : shown;
                c.classList.toggle('cur', here);
                c.classList.remove('mid', 'deep', 'rec');
                if (field === 'pd' && !tooth.x) {
                    const d = depthClass(v);
                    if (d) c.classList.add(d);
                }
                if (field === 'gm' && isNum(v) && v < 0) c.classList.add('rec');
            }
            for (const c of chart.querySelectorAll('.tcell')) {
                const t = Number(c.dataset.tooth);
                const tooth = teeth[t];
                c.classList.toggle('missing', !!tooth.x);
                c.classList.toggle('implant', !!tooth.i);
                if (c.classList.contains('num')) {
                    c.querySelector('.tag').textContent = tooth.x ? T.missing : tooth.i ? T.implant : '';
                } else if (c.classList.contains('mob')) {
                    c.textContent = tooth.x || !tooth.m ? '' : String(tooth.m);
                } else if (c.classList.contains('fur') && !c.classList.contains('none')) {
                    const f = tooth.f[Number(c.dataset.side)];
                    c.textContent = tooth.x || !f ? '' : ['', 'I', 'II', 'III'][f];
                    c.classList.toggle('set', !!f && !tooth.x);
                }
            }
            for (const p of plots) drawPlot(p);
            // Keyboard moves keep the cursor in sight; drawing alone never scrolls.
            const cur = cells[cursor.row + ':' + cursor.field + ':' + cursor.col];
            if (reveal && cur && cur.scrollIntoView)
                cur.scrollIntoView({block: 'nearest', inline: 'nearest'});
            reveal = false;
        }

        landOnPresent();
        draw();
        chart.focus();
        return {
            teeth: () => exported(teeth),
            summary: () => summarise(teeth),
        };
    }

    window.QuorvelPerio = Object.freeze({mount: mount, summarise: (t) => summarise(normalise(t))});
})();
