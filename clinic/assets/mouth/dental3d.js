// The patient's mouth in three dimensions: two arches of teeth built in code (crowns shaped
// by tooth type, primary teeth smaller), set in gums, coloured by the chart's look of each
// tooth, with orthodontic appliances per jaw. Rotate by dragging, zoom with Ctrl and the wheel, click
// a tooth to pick it. Drawn on demand: a frame is rendered only when something changed or
// the camera is still moving, so an idle mouth costs nothing.
//
//   const mouth = QuorvelDental3D.mount(element, {onPick, labels: {right, left, unavailable}});
//   mouth.update(chartModel); mouth.setAfter(bool); mouth.setJaw('both' | 'upper' | 'lower');
//   mouth.state() and mouth.screenOf(tooth): what is drawn and where a tooth is on screen;
//   mouth.turn(azimuth, elevation): turns the camera (radians), as the arrow keys do.
(function () {
    'use strict';
    const T = THREE;

    // ---- Measures (millimetres): crown width (mesiodistal), depth (buccolingual), height,
    // by position from the midline.
    const SIZES = {
        permanent: {
            upper: [[8.6, 7.0, 10.2], [6.6, 6.2, 8.8], [7.6, 8.0, 10.0], [7.0, 9.0, 8.0],
                [6.6, 9.0, 7.6], [10.2, 11.0, 7.2], [9.2, 10.8, 6.8], [8.6, 10.2, 6.2]],
            lower: [[5.2, 5.8, 8.8], [5.8, 6.2, 9.0], [6.8, 7.5, 10.2], [7.0, 7.6, 8.0],
                [7.2, 8.0, 7.6], [11.0, 10.2, 7.2], [10.4, 9.8, 6.8], [10.0, 9.5, 6.2]],
        },
        primary: {
            upper: [[6.4, 5.0, 6.2], [5.2, 4.6, 5.6], [7.0, 6.8, 6.6], [7.0, 8.4, 5.4],
                [8.8, 9.8, 5.4]],
            lower: [[4.2, 3.8, 5.2], [4.6, 4.0, 5.4], [5.8, 5.6, 6.2], [7.8, 7.2, 5.4],
                [9.6, 8.8, 5.4]],
        },
    };
    const KIND_OF = {
        permanent: ['incisor', 'incisor', 'canine', 'premolar', 'premolar', 'molar', 'molar', 'molar'],
        primary: ['incisor', 'incisor', 'canine', 'molar', 'molar'],
    };
    const FACES = ['M', 'O', 'D', 'B', 'L'];
    const IMPLANT = '#1d5bff';
    const BRAND = '#1e54e6';
    const ENAMEL = '#f3eee2';
    const ENAMEL_PRIMARY = '#f8f6f0';
    const GUM = '#e3929a';
    const OPEN = 0.2; // how far each jaw is swung open about the hinge (radians)
    const HINGE_Z = -52;
    const JAW_Y = 3.2; // half the gap between the occlusal planes at the hinge

    const linear = (hex) => new T.Color(hex).convertSRGBToLinear();
    const smooth = (a, b, x) => {
        const t = Math.min(1, Math.max(0, (x - a) / (b - a)));
        return t * t * (3 - 2 * t);
    };
    const spow = (v, p) => Math.sign(v) * Math.pow(Math.abs(v), p);

    // ---- The arch: a curve from the midline backwards, bent round the front teeth and
    // running almost straight along the back ones; `at(s)` gives the point and the angle
    // of its tangent at arc length s from the midline, on the patient's left side (+x).
    function arch(radius, front) {
        const step = 0.25;
        const pts = [{x: 0, z: 0, a: 0}];
        let x = 0, z = 0, a = 0;
        for (let s = step; s <= 110; s += step) {
            const k = (1 / radius) * (1 - smooth(front - 7, front + 7, s));
            a = Math.min(a + k * step, 1.36);
            x += Math.cos(a) * step;
            z -= Math.sin(a) * step;
            pts.push({x, z, a});
        }
        return {
            at(s) {
                const i = Math.max(0, Math.min(pts.length - 2, Math.floor(s / step)));
                const f = Math.min(1, Math.max(0, s / step - i));
                const p = pts[i], q = pts[i + 1];
                return {x: p.x + (q.x - p.x) * f, z: p.z + (q.z - p.z) * f, a: p.a + (q.a - p.a) * f};
            },
        };
    }

    // ---- Crowns: a rounded box (superellipsoid) shaped by type: a chisel edge for incisors,
    // a pointed cusp for canines, two cusps for premolars, four or five for molars. Built
    // once per tooth type and shared by the teeth of that type; each tooth has only its
    // own colours. Local frame: y from the gum (0) to the biting edge, z towards the cheek,
    // x along the arch.
    const geometryCache = new Map();
    function crownGeometry(kind, jaw, size, primary) {
        const key = [kind, jaw, size.join(','), primary].join('|');
        if (geometryCache.has(key)) return geometryCache.get(key);
        const [w, d, h] = size;
        const a = w / 2, b = d / 2;
        const R = 22, S = 30; // rings from the bottom pole to the top pole, segments round
        const pos = [], info = [];
        const cusps = [];
        if (kind === 'premolar') cusps.push([0, 0.45, 1.0], [0, -0.45, jaw === 'lower' ? 0.55 : 0.85]);
        if (kind === 'molar') {
            cusps.push([-0.5, 0.48, 1], [0.5, 0.48, 0.9], [-0.5, -0.48, 1], [0.5, -0.48, 0.85]);
            if (jaw === 'lower' && !primary) cusps.push([0.0, 0.55, 0.7]);
        }
        const ring = (r) => {
            const eta = -Math.PI / 2 + (Math.PI * r) / R; // -pi/2 bottom .. pi/2 top
            return {cy: Math.cos(eta), sy: Math.sin(eta)};
        };
        for (let r = 0; r <= R; r++) {
            const {cy, sy} = ring(r);
            const n = r === 0 || r === R ? 1 : S;
            for (let sgm = 0; sgm < n; sgm++) {
                const om = (2 * Math.PI * sgm) / S;
                const ex = spow(Math.cos(om), 0.55), ez = spow(Math.sin(om), 0.55);
                const side = spow(cy, 0.45);
                let t = (spow(sy, 0.5) + 1) / 2; // 0 at the gum, 1 at the top
                // Waist at the neck, widest near the contact points.
                let sx = a * (0.78 + 0.22 * smooth(0, 0.55, t)) * side;
                let sz = b * (0.80 + 0.20 * smooth(0, 0.45, t)) * side;
                let y = t * h;
                const top = smooth(0.55, 1, t);
                if (kind === 'incisor') {
                    sz *= 1 - 0.72 * top;
                    sx *= 1 + 0.06 * top;
                    y -= 0.25 * h * (1 - side) * top * 0.4;
                } else if (kind === 'canine') {
                    sz *= 1 - 0.45 * top;
                    sx *= 1 - 0.25 * top;
                }
                let px = sx * ex, pz = sz * ez;
                if (t > 0.5) {
                    const u = px / a, v = pz / b;
                    let lift = 0;
                    if (kind === 'canine') lift = 0.22 * h * Math.max(0, 1 - Math.hypot(u * 1.1, v * 0.8)) * top;
                    else if (cusps.length) {
                        for (const [cu, cv, ch] of cusps) {
                            const dd = (u - cu) * (u - cu) + (v - cv) * (v - cv);
                            lift += ch * Math.exp(-dd / 0.09);
                        }
                        lift = (lift - 0.45) * 0.16 * h * top;
                    }
                    y += lift;
                }
                pos.push(px, y, pz);
                info.push(t);
            }
        }
        const index = [];
        const start = (r) => (r === 0 ? 0 : 1 + (r - 1) * S);
        for (let r = 0; r < R; r++) {
            for (let s = 0; s < S; s++) {
                const s2 = (s + 1) % S;
                if (r === 0) index.push(0, start(1) + s, start(1) + s2);
                else if (r === R - 1) index.push(start(r) + s2, start(r) + s, start(R));
                else {
                    const p = start(r) + s, q = start(r) + s2, p1 = start(r + 1) + s, q1 = start(r + 1) + s2;
                    index.push(p, q1, q, p, p1, q1);
                }
            }
        }
        const g = new T.BufferGeometry();
        g.setIndex(index);
        g.setAttribute('position', new T.Float32BufferAttribute(pos, 3));
        g.computeVertexNormals();
        g.computeBoundingSphere();
        // What each vertex is part of: the face it looks towards and how far inside it, and
        // a soft darkening near the gum and in the fissures.
        const nrm = g.attributes.normal.array;
        const count = pos.length / 3;
        const faceSide = new Int8Array(count); // 0 x-, 1 top, 2 x+, 3 z+, 4 z-
        const weight = new Float32Array(count), shade = new Float32Array(count);
        for (let i = 0; i < count; i++) {
            const nx = nrm[3 * i], ny = nrm[3 * i + 1], nz = nrm[3 * i + 2];
            const score = [-nx, ny * 1.15, nx, nz, -nz];
            let best = 0, second = -9;
            for (let k = 1; k < 5; k++) if (score[k] > score[best]) best = k;
            for (let k = 0; k < 5; k++) if (k !== best && score[k] > second) second = k === best ? second : score[k];
            faceSide[i] = best;
            const t = info[i];
            // A restored face shows as a patch inside it, as a filling does, not as the
            // whole side of the crown.
            weight[i] = smooth(0.18, 0.42, score[best] - second) * (best === 1 ? smooth(0.82, 0.9, t) : smooth(0.25, 0.4, t) * (1 - smooth(0.8, 0.92, t)));
            const y = pos[3 * i + 1];
            const dip = t > 0.6 ? Math.max(0, (h * t - y) / (0.12 * h)) : 0;
            shade[i] = (0.55 + 0.45 * smooth(0.0, 0.45, t)) * (1 - 0.35 * Math.min(1, dip));
        }
        const entry = {geometry: g, faceSide, weight, shade, size, height: h};
        geometryCache.set(key, entry);
        return entry;
    }

    // Shared pieces.
    let shared = null;
    function sharedParts() {
        if (shared) return shared;
        const thread = [];
        // An implant's body: a tapered screw with threads, and its abutment.
        thread.push(new T.Vector2(1.9, 0), new T.Vector2(1.9, -1.2));
        for (let i = 1; i <= 24; i++) {
            const y = -1.2 - i * 0.42;
            const r = 1.9 - i * 0.02 - (i > 20 ? (i - 20) * 0.2 : 0);
            thread.push(new T.Vector2(i % 2 ? r - 0.35 : r, y));
        }
        thread.push(new T.Vector2(0.01, -11.2));
        const screw = new T.LatheGeometry(thread.reverse(), 24);
        const abutment = new T.CylinderGeometry(1.35, 1.75, 3.2, 24);
        abutment.translate(0, 1.6, 0);
        const ring = new T.TorusGeometry(1, 0.09, 6, 48);
        ring.rotateX(Math.PI / 2);
        const dot = new T.SphereGeometry(1, 16, 12);
        const bracket = new T.BoxGeometry(3.0, 2.8, 1.3);
        const pad = new T.SphereGeometry(0.55, 10, 8);
        const socket = new T.CircleGeometry(1, 28);
        socket.rotateX(-Math.PI / 2);
        // Phong shading: glossy enough for enamel and metal, and far cheaper per pixel than
        // the physically based materials on a machine that draws in software.
        const std = (hex, extra) => new T.MeshPhongMaterial(Object.assign({color: linear(hex)}, extra));
        shared = {
            screw, abutment, ring, dot, bracket, pad, socket,
            enamel: new T.MeshPhongMaterial({vertexColors: true, shininess: 70, specular: linear('#3a3a36')}),
            gum: std(GUM, {shininess: 18, specular: linear('#2a1a1a'), side: T.DoubleSide}),
            socketMat: std('#c97780', {shininess: 8, specular: linear('#111111')}),
            titanium: std('#9aa1ab', {shininess: 90, specular: linear('#d0d4da')}),
            implantCrown: std(IMPLANT, {shininess: 80, specular: linear('#444444'), transparent: true, opacity: 0.42, depthWrite: false}),
            planned: new T.MeshBasicMaterial({color: linear(BRAND), transparent: true, opacity: 0.75}),
            outline: new T.MeshBasicMaterial({color: linear(BRAND), side: T.BackSide}),
            hover: new T.MeshBasicMaterial({color: linear('#7ea0f5'), side: T.BackSide}),
            metal: std('#aeb4bd', {shininess: 100, specular: linear('#e0e4ea')}),
            ceramic: std('#eee8da', {shininess: 60, specular: linear('#555555')}),
            wire: std('#9ba3ad', {shininess: 120, specular: linear('#e8ecf0')}),
            aligner: std('#e4f5f8', {shininess: 120, specular: linear('#888888'), transparent: true, opacity: 0.3, depthWrite: false}),
            pick: new T.MeshBasicMaterial({visible: false}),
            marks: new Map(),
        };
        return shared;
    }
    function markMaterial(hex) {
        const p = sharedParts();
        if (!p.marks.has(hex))
            p.marks.set(hex, new T.MeshPhongMaterial({color: linear(hex), shininess: 60, emissive: linear(hex), emissiveIntensity: 0.25}));
        return p.marks.get(hex);
    }

    // ---- Which teeth a view shows: [fdi, set, position] per jaw side.
    function teethOf(view, teeth) {
        const out = [];
        const quads = [[1, 5, 'upper', -1], [2, 6, 'upper', 1], [4, 8, 'lower', -1], [3, 7, 'lower', 1]];
        for (const [perm, prim, jaw, side] of quads) {
            for (let p = 1; p <= 8; p++) {
                const permanent = perm * 10 + p, primary = prim * 10 + p;
                let set = null;
                if (view === 'permanent') set = 'permanent';
                else if (view === 'primary') set = p <= 5 ? 'primary' : null;
                else if (p <= 5) {
                    const hasPerm = String(permanent) in teeth, hasPrim = String(primary) in teeth;
                    set = hasPerm && !hasPrim ? 'permanent' : hasPrim && !hasPerm ? 'primary'
                        : p <= 2 ? 'permanent' : 'primary';
                } else if (p === 6 || String(permanent) in teeth) set = 'permanent';
                if (set) out.push({fdi: set === 'permanent' ? permanent : primary, set, pos: p, jaw, side});
            }
        }
        return out;
    }

    function mount(element, options) {
        const timing = {start: performance.now()};
        options = options || {};
        const labels = options.labels || {};
        const parts = sharedParts();
        const scene = new T.Scene();
        const camera = new T.PerspectiveCamera(30, 1, 5, 1000);
        let renderer = null;
        // The context is asked for here rather than by the library, which would report a
        // machine without OpenGL as an error; the one context made serves the renderer.
        const canvas = document.createElement('canvas');
        const attributes = {alpha: true, antialias: false, depth: true, stencil: false, powerPreference: 'low-power'};
        const context = window.WebGLRenderingContext
            ? canvas.getContext('webgl2', attributes) || canvas.getContext('webgl', attributes) : null;
        if (context) {
            renderer = new T.WebGLRenderer({canvas, context, alpha: true, antialias: false});
            renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
            renderer.outputEncoding = T.sRGBEncoding;
            renderer.setClearColor(0x000000, 0);
            element.appendChild(renderer.domElement);
            renderer.domElement.style.display = 'block';
            renderer.domElement.style.touchAction = 'none';
        } else {
            const note = document.createElement('div');
            note.className = 'd3-note';
            note.textContent = labels.unavailable || '';
            element.appendChild(note);
        }
        const surface = renderer ? renderer.domElement : element;

        // Light: a soft sky over a warm floor, a key light from above the viewer's shoulder
        // and a weaker one from below, so both arches read.
        scene.add(new T.HemisphereLight(0xffffff, 0xcdb8ac, 0.5));
        const key = new T.DirectionalLight(0xffffff, 1.05);
        key.position.set(30, 60, 110);
        scene.add(key);
        const under = new T.DirectionalLight(0xfff4ea, 0.4);
        under.position.set(-40, -70, 80);
        scene.add(under);

        const jaws = {upper: new T.Group(), lower: new T.Group()};
        // Each jaw swings open about a hinge behind the last molars, so that from the front
        // the biting surfaces of both show.
        for (const name of ['upper', 'lower']) {
            const hinge = new T.Group();
            // The gums' edge sits a crown's height from the biting plane.
            hinge.position.set(0, name === 'upper' ? JAW_Y + 8.5 : -JAW_Y - 8.5, HINGE_Z);
            hinge.rotation.x = name === 'upper' ? -OPEN : OPEN;
            jaws[name].position.set(0, 0, -HINGE_Z);
            hinge.add(jaws[name]);
            scene.add(hinge);
            jaws[name].userData.hinge = hinge;
        }

        let model = {view: 'permanent', selected: [], teeth: {}, ortho: {}};
        let after = false, jaw = 'both', builtView = null;
        let teeth = []; // {fdi, jaw, mesh, ...}
        let hovered = 0, frames = 0;
        const selected = new Set();
        const extras = {upper: new T.Group(), lower: new T.Group()};
        jaws.upper.add(extras.upper);
        jaws.lower.add(extras.lower);

        // ---- Building the arches of a view.
        function clearJaw(group) {
            for (const child of [...group.children]) {
                if (child === extras.upper || child === extras.lower) continue;
                group.remove(child);
                child.traverse((o) => {
                    if (o.userData.ownGeometry) o.geometry.dispose();
                });
            }
        }
        function build(view) {
            clearJaw(jaws.upper);
            clearJaw(jaws.lower);
            teeth = [];
            const list = teethOf(view, model.teeth || {});
            const curves = {};
            // One curve per jaw: a child's arch is smaller, a mixed one in between.
            const scale = view === 'primary' ? 0.8 : view === 'mixed' ? 0.9 : 1;
            for (const side of list) {
                if (!curves[side.jaw])
                    curves[side.jaw] = side.jaw === 'upper' ? arch(18 * scale, 23 * scale) : arch(14.5 * scale, 19 * scale);
                side.curve = curves[side.jaw];
            }
            // Arc positions: each tooth's centre after the widths of those before it.
            const reach = {upper: 0, lower: 0};
            for (const jawName of ['upper', 'lower']) {
                for (const sideSign of [-1, 1]) {
                    let s = 0;
                    const row = list.filter((t) => t.jaw === jawName && t.side === sideSign).sort((p, q) => p.pos - q.pos);
                    for (const t of row) {
                        const size = SIZES[t.set][jawName][t.pos - 1];
                        t.size = size;
                        t.s = s + size[0] / 2 + 0.1;
                        s += size[0] + 0.2;
                    }
                    reach[jawName] = Math.max(reach[jawName], s);
                }
            }
            for (const t of list) {
                const kind = KIND_OF[t.set][t.pos - 1];
                const c = t.curve.at(t.s);
                const x = t.side * c.x, z = c.z;
                // Local x along the arch, z to the cheek, y to the biting edge, kept
                // right-handed: local x points away from the midline on the lower left and
                // upper right, towards it on the other two sides.
                const up = t.jaw === 'upper' ? -1 : 1;
                const distalSign = t.side * up;
                const tx = Math.cos(c.a) * t.side, tz = -Math.sin(c.a);
                const bx = Math.sin(c.a) * t.side, bz = Math.cos(c.a);
                const basis = new T.Matrix4().makeBasis(new T.Vector3(tx * distalSign, 0, tz * distalSign),
                    new T.Vector3(0, up, 0), new T.Vector3(bx, 0, bz));
                const holder = new T.Group();
                holder.matrixAutoUpdate = false;
                holder.matrix.copy(basis).setPosition(x, 0, z);
                const entry = crownGeometry(kind, t.jaw, t.size, t.set === 'primary');
                const colors = new T.BufferAttribute(new Float32Array(entry.faceSide.length * 3), 3);
                const geometry = new T.BufferGeometry();
                geometry.setIndex(entry.geometry.index);
                geometry.setAttribute('position', entry.geometry.attributes.position);
                geometry.setAttribute('normal', entry.geometry.attributes.normal);
                geometry.setAttribute('color', colors);
                geometry.boundingSphere = entry.geometry.boundingSphere;
                const crown = new T.Mesh(geometry, parts.enamel);
                crown.userData.ownGeometry = true;
                holder.add(crown);
                const pick = new T.Mesh(new T.BoxGeometry(t.size[0], t.size[2] + 3, t.size[1]), parts.pick);
                pick.userData.ownGeometry = true;
                pick.position.y = t.size[2] / 2;
                holder.add(pick);
                const tooth = Object.assign(t, {kind, entry, holder, crown, colors, pick, distalSign, look: null, items: new T.Group()});
                holder.add(tooth.items);
                pick.userData.tooth = tooth;
                crown.userData.tooth = tooth;
                jaws[t.jaw].add(holder);
                teeth.push(tooth);
            }
            for (const jawName of ['upper', 'lower']) {
                const row = list.filter((t) => t.jaw === jawName);
                if (row.length) jaws[jawName].add(gumOf(row, reach[jawName]));
            }
            builtView = view;
            for (const k of Object.keys(sidePoint)) delete sidePoint[k];
        }

        // The gum of one jaw: a rounded ridge swept along the arch, scalloped between the
        // teeth, with a little palate or floor inside.
        function gumOf(row, reach) {
            const curve = row[0].curve;
            const steps = 96, around = 14;
            const end = reach + 1.5;
            const pos = [];
            const depthAt = (s) => {
                let best = null, dist = 1e9;
                for (const t of row) {
                    const dd = Math.abs(Math.abs(s) - t.s);
                    if (dd < dist && Math.sign(s || 1) === t.side) { dist = dd; best = t; }
                }
                return best;
            };
            for (let i = 0; i <= steps; i++) {
                const s = -end + (2 * end * i) / steps;
                const side = s < 0 ? -1 : 1;
                const c = curve.at(Math.abs(s));
                const t = depthAt(s) || row[0];
                const half = t.size[1] / 2 + 1.8;
                const local = Math.abs(Math.abs(s) - t.s) / (t.size[0] / 2);
                const papilla = 1.4 * smooth(0.55, 1.0, local);
                const cap = smooth(end, end - 4, Math.abs(s));
                for (let j = 0; j <= around; j++) {
                    const ang = Math.PI * (j / around); // 0 buccal .. pi lingual
                    const off = Math.cos(ang) * half * (0.75 + 0.25 * cap);
                    const rise = Math.sin(ang);
                    const y = (-7 + (8.0 + papilla) * Math.pow(rise, 0.35)) * cap - 7 * (1 - cap);
                    const bx = Math.sin(c.a) * side, bz = Math.cos(c.a);
                    pos.push(side * c.x + bx * off, y, c.z + bz * off);
                }
            }
            const index = [];
            for (let i = 0; i < steps; i++)
                for (let j = 0; j < around; j++) {
                    const p = i * (around + 1) + j, q = p + around + 1;
                    index.push(p, p + 1, q, p + 1, q + 1, q);
                }
            const g = new T.BufferGeometry();
            g.setIndex(index);
            g.setAttribute('position', new T.Float32BufferAttribute(pos, 3));
            g.computeVertexNormals();
            const mesh = new T.Mesh(g, parts.gum);
            mesh.userData.ownGeometry = true;
            if (row[0].jaw === 'upper') {
                // Winding turns with the flipped jaw; the ridge is seen from the same side.
                mesh.scale.y = -1;
            }
            return mesh;
        }

        // ---- Looks.
        function paint(tooth, look) {
            const {entry, colors} = tooth;
            const arr = colors.array;
            const base = linear(look.b && look.b !== IMPLANT ? mixHex(look.b, '#ffffff', 0.12)
                : tooth.set === 'primary' ? ENAMEL_PRIMARY : ENAMEL);
            const faces = look.s || {};
            const faceColour = FACES.map((f) => (faces[f] ? linear(faces[f]) : null));
            for (let i = 0; i < entry.faceSide.length; i++) {
                let k = entry.faceSide[i];
                // Side 0 is local x-, side 2 local x+: mesial or distal after the side.
                let letter;
                if (k === 1) letter = 1;
                else if (k === 3) letter = 3;
                else if (k === 4) letter = 4;
                else letter = (k === 2) === (tooth.distalSign > 0) ? 2 : 0;
                const fc = faceColour[letter];
                let r = base.r, g = base.g, b = base.b;
                if (fc) {
                    const w = entry.weight[i];
                    r += (fc.r - r) * w; g += (fc.g - g) * w; b += (fc.b - b) * w;
                }
                const sh = entry.shade[i];
                arr[3 * i] = r * sh; arr[3 * i + 1] = g * sh; arr[3 * i + 2] = b * sh;
            }
            colors.needsUpdate = true;
        }
        function mixHex(hex, other, share) {
            const a = new T.Color(hex), b = new T.Color(other);
            return '#' + a.lerp(b, share).getHexString();
        }

        function style() {
            const data = model.teeth || {};
            selected.clear();
            for (const n of model.selected || []) selected.add(Math.round(Number(n)));
            for (const tooth of teeth) {
                const raw = data[String(tooth.fdi)] || {};
                const look = after && raw.a ? raw.a : raw;
                tooth.look = look;
                tooth.planned = !!raw.p && !after;
                for (const child of [...tooth.items.children]) tooth.items.remove(child);
                const implant = look.b === IMPLANT;
                tooth.missing = !!look.g && !implant;
                tooth.implant = implant;
                tooth.crown.visible = !tooth.missing;
                const [w, d, h] = tooth.size;
                if (tooth.missing) {
                    const socket = new T.Mesh(parts.socket, parts.socketMat);
                    socket.scale.set(w * 0.36, 1, d * 0.34);
                    socket.position.y = 1.15;
                    tooth.items.add(socket);
                } else if (implant) {
                    tooth.crown.material = parts.implantCrown;
                    tooth.crown.renderOrder = 2;
                    const screw = new T.Mesh(parts.screw, parts.titanium);
                    screw.position.y = 2.0;
                    const abut = new T.Mesh(parts.abutment, parts.titanium);
                    abut.position.y = 2.2;
                    tooth.items.add(screw, abut);
                } else {
                    tooth.crown.material = parts.enamel;
                    tooth.crown.renderOrder = 0;
                }
                if (!tooth.missing) paint(tooth, implant ? {} : look);
                if (look.d && !tooth.missing) {
                    const dot = new T.Mesh(parts.dot, markMaterial(look.d));
                    dot.scale.setScalar(1.05);
                    dot.position.set(0, h * 0.55, d * 0.5 + 0.5);
                    tooth.items.add(dot);
                }
                if (tooth.planned) {
                    const ring = new T.Mesh(parts.ring, parts.planned);
                    ring.scale.set(w * 0.62, 4, d * 0.62);
                    ring.position.y = tooth.missing ? 1.6 : h * 0.2;
                    tooth.items.add(ring);
                }
                if (selected.has(tooth.fdi) || hovered === tooth.fdi) {
                    const shell = new T.Mesh(tooth.crown.geometry, selected.has(tooth.fdi) ? parts.outline : parts.hover);
                    shell.scale.setScalar(1.12);
                    shell.position.y = -0.3;
                    if (tooth.missing) {
                        shell.geometry = parts.socket;
                        shell.material = parts.planned;
                        shell.scale.set(w * 0.48, 1, d * 0.46);
                        shell.position.y = 1.1;
                    }
                    tooth.items.add(shell);
                }
            }
            appliances();
            updateTags();
            render();
        }

        // Orthodontic appliances of one state ("now" or "after") per jaw.
        function appliances() {
            const ortho = (model.ortho || {})[after ? 'after' : 'now'] || {};
            for (const name of ['upper', 'lower']) {
                const group = extras[name];
                for (const child of [...group.children]) {
                    group.remove(child);
                    if (child.userData.ownGeometry) child.geometry.dispose();
                }
                const kind = ortho[name];
                if (!kind) continue;
                const row = teeth.filter((t) => t.jaw === name && !t.missing)
                    .sort((p, q) => p.side * p.s - q.side * q.s);
                if (!row.length) continue;
                if (kind === 'metal' || kind === 'ceramic') {
                    const slots = [];
                    for (const t of row) {
                        if (t.pos === 8) continue;
                        const [, d, h] = t.size;
                        const br = new T.Mesh(parts.bracket, kind === 'metal' ? parts.metal : parts.ceramic);
                        const local = new T.Vector3(0, h * 0.52, d * 0.5 + 0.35);
                        br.position.copy(local);
                        t.items.add(br);
                        slots.push(local.clone().setZ(local.z + 0.75).applyMatrix4(t.holder.matrix));
                    }
                    if (slots.length > 1) group.add(wire(slots, 0.32));
                } else if (kind === 'aligner') {
                    for (const t of row) {
                        const shell = new T.Mesh(t.crown.geometry, parts.aligner);
                        shell.scale.set(1.08, 1.05, 1.12);
                        shell.renderOrder = 3;
                        t.items.add(shell);
                    }
                } else if (kind === 'retainer') {
                    const slots = [];
                    for (const t of row) {
                        if (t.pos > 3 || t.set === 'primary') continue;
                        const [, d, h] = t.size;
                        const local = new T.Vector3(0, h * 0.4, -d * 0.36);
                        const pad = new T.Mesh(parts.pad, parts.ceramic);
                        pad.position.copy(local);
                        t.items.add(pad);
                        slots.push(local.clone().setZ(local.z - 0.35).applyMatrix4(t.holder.matrix));
                    }
                    if (slots.length > 1) group.add(wire(slots, 0.22));
                }
            }
        }
        function wire(points, radius) {
            const path = new T.CatmullRomCurve3(points, false, 'centripetal');
            const mesh = new T.Mesh(new T.TubeGeometry(path, points.length * 8, radius, 6, false), parts.wire);
            mesh.userData.ownGeometry = true;
            return mesh;
        }

        // ---- Labels over the drawing: the patient's sides and the numbers of the selected
        // and hovered teeth.
        const layer = document.createElement('div');
        layer.style.cssText = 'position:absolute;inset:0;pointer-events:none;overflow:hidden';
        element.appendChild(layer);
        const sides = [['right', -1], ['left', 1]].map(([name, sign]) => {
            const el = document.createElement('div');
            el.className = 'd3-side';
            el.d3Anchor = 'translate(-50%, -50%)';
            el.textContent = labels[name] || '';
            layer.appendChild(el);
            return {el, sign};
        });
        const tags = new Map();
        function tagFor(fdi) {
            if (!tags.has(fdi)) {
                const el = document.createElement('div');
                el.className = 'd3-tag';
                el.d3Anchor = 'translate(-50%, -100%)';
                el.textContent = String(fdi);
                el.hidden = true;
                layer.appendChild(el);
                tags.set(fdi, el);
            }
            return tags.get(fdi);
        }
        function updateTags() {
            for (const t of teeth) if (selected.has(t.fdi) || t.fdi === hovered) tagFor(t.fdi);
            for (const [fdi, el] of tags) el.hidden = !(selected.has(fdi) || fdi === hovered);
        }
        // Labels move by transform only, and the view's size is kept from the last resize:
        // placing them every frame must not make the page lay itself out again.
        const scratch = new T.Vector3();
        let viewW = 1, viewH = 1;
        function project(v) {
            scratch.copy(v).project(camera);
            return {x: (scratch.x + 1) / 2 * viewW, y: (1 - scratch.y) / 2 * viewH};
        }
        function moveTo(el, p, shown) {
            if (el.d3Shown !== shown) {
                el.style.display = shown ? '' : 'none';
                el.d3Shown = shown;
            }
            if (shown) el.style.transform = 'translate(' + p.x.toFixed(1) + 'px,' + p.y.toFixed(1) + 'px) ' + el.d3Anchor;
        }
        const sidePoint = {};
        function placeLabels() {
            for (const [fdi, el] of tags) {
                if (el.hidden) continue;
                const t = teeth.find((x) => x.fdi === fdi);
                const shown = !!t && visibleJaw(t.jaw);
                moveTo(el, shown ? project(tipOf(t, 2.5)) : null, shown);
            }
            for (const s of sides) {
                const key = s.sign + jaw;
                if (!(key in sidePoint)) {
                    const shown = teeth.filter((t) => t.side === s.sign && visibleJaw(t.jaw));
                    let world = null;
                    if (shown.length) {
                        const far = shown.reduce((m, t) => (t.s > m.s ? t : m));
                        far.holder.updateWorldMatrix(true, false);
                        world = new T.Vector3().setFromMatrixPosition(far.holder.matrixWorld);
                        world.x += s.sign * 9;
                        if (jaw === 'both') world.y = 0;
                    }
                    sidePoint[key] = world;
                }
                const world = sidePoint[key];
                moveTo(s.el, world ? project(world) : null, !!world);
            }
        }
        function tipOf(t, beyond) {
            t.holder.updateWorldMatrix(true, false);
            return new T.Vector3(0, t.size[2] + beyond, 0).applyMatrix4(t.holder.matrixWorld);
        }
        const visibleJaw = (name) => jaw === 'both' || jaw === name;

        // ---- Camera: orbiting a target, eased towards where it is going.
        const home = {
            both: {az: 0, el: 0.1, dist: 122, ty: 0, tz: -18},
            upper: {az: 0, el: -1.0, dist: 122, ty: 16, tz: -23},
            lower: {az: 0, el: 1.0, dist: 122, ty: -16, tz: -23},
        };
        const cam = Object.assign({}, home.both);
        let goal = Object.assign({}, home.both);
        function placeCamera() {
            const {az, el, dist, ty, tz} = cam;
            camera.position.set(Math.sin(az) * Math.cos(el) * dist, ty + Math.sin(el) * dist, tz + Math.cos(az) * Math.cos(el) * dist);
            camera.lookAt(0, ty, tz);
            camera.updateMatrixWorld();
        }
        let pending = false, still = false;
        function render() {
            if (pending) return;
            pending = true;
            requestAnimationFrame(frame);
        }
        function frame() {
            pending = false;
            let moving = false;
            for (const k of ['az', 'el', 'dist', 'ty', 'tz']) {
                const delta = goal[k] - cam[k];
                if (Math.abs(delta) > 1e-3) {
                    cam[k] += delta * 0.22;
                    moving = true;
                } else cam[k] = goal[k];
            }
            placeCamera();
            jaws.upper.userData.hinge.visible = visibleJaw('upper');
            jaws.lower.userData.hinge.visible = visibleJaw('lower');
            placeLabels();
            if (renderer) renderer.render(scene, camera);
            frames++;
            if (frames === 1) timing.firstFrame = performance.now();
            still = !moving;
            if (moving) render();
        }
        function resize() {
            const w = Math.max(1, element.clientWidth), h = Math.max(1, element.clientHeight);
            viewW = w;
            viewH = h;
            camera.aspect = w / h;
            camera.updateProjectionMatrix();
            if (renderer) renderer.setSize(w, h);
            render();
        }
        new ResizeObserver(resize).observe(element);

        // ---- Pointer: drag turns, Ctrl and the wheel zoom, a click picks.
        const ray = new T.Raycaster();
        function toothAt(clientX, clientY) {
            const rect = element.getBoundingClientRect();
            const ndc = new T.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
            placeCamera();
            scene.updateMatrixWorld();
            ray.setFromCamera(ndc, camera);
            const targets = [];
            for (const t of teeth) if (visibleJaw(t.jaw)) targets.push(t.missing ? t.pick : t.crown);
            const hit = ray.intersectObjects(targets, false)[0];
            if (hit) return hit.object.userData.tooth;
            // Near misses between the teeth still count: the box round each tooth.
            const box = ray.intersectObjects(teeth.filter((t) => visibleJaw(t.jaw)).map((t) => t.pick), false)[0];
            return box ? box.object.userData.tooth : null;
        }
        let drag = null;
        surface.addEventListener('pointerdown', (e) => {
            drag = {x: e.clientX, y: e.clientY, moved: false, id: e.pointerId};
            if (surface.setPointerCapture) try { surface.setPointerCapture(e.pointerId); } catch (_) { /* synthetic */ }
        });
        surface.addEventListener('pointermove', (e) => {
            if (drag) {
                const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
                if (!drag.moved && Math.hypot(dx, dy) < 4) return;
                drag.moved = true;
                drag.x = e.clientX;
                drag.y = e.clientY;
                turn(-dx * 0.008, dy * 0.008);
                return;
            }
            const t = toothAt(e.clientX, e.clientY);
            const fdi = t ? t.fdi : 0;
            if (fdi !== hovered) {
                hovered = fdi;
                surface.style.cursor = fdi && options.onPick ? 'pointer' : 'default';
                style();
            }
        });
        const release = (e) => {
            const was = drag;
            drag = null;
            if (!was || was.moved || e.type !== 'pointerup') return;
            const t = toothAt(e.clientX, e.clientY);
            if (t && typeof options.onPick === 'function') options.onPick(t.fdi);
        };
        surface.addEventListener('pointerup', release);
        surface.addEventListener('pointercancel', release);
        surface.addEventListener('pointerleave', () => {
            if (hovered && !drag) { hovered = 0; style(); }
        });
        // The wheel zooms with Ctrl held; alone it is left to the screen around the view,
        // which scrolls as it does everywhere else.
        surface.addEventListener('wheel', (e) => {
            if (!e.ctrlKey) return;
            e.preventDefault();
            goal.dist = Math.min(260, Math.max(55, goal.dist * Math.pow(1.0015, e.deltaY)));
            render();
        }, {passive: false});
        surface.addEventListener('dblclick', () => {
            goal = Object.assign({}, home[jaw]);
            render();
        });
        document.addEventListener('keydown', (e) => {
            const steps = {ArrowLeft: [0.12, 0], ArrowRight: [-0.12, 0], ArrowUp: [0, 0.1], ArrowDown: [0, -0.1]};
            if (steps[e.key]) { turn(...steps[e.key]); e.preventDefault(); }
        });
        document.addEventListener('contextmenu', (e) => e.preventDefault());
        function turn(daz, del) {
            goal.az = Math.max(-2.6, Math.min(2.6, goal.az + daz));
            goal.el = Math.max(-1.45, Math.min(1.45, goal.el + del));
            cam.az = goal.az;
            cam.el = goal.el;
            render();
        }

        placeCamera();
        build('permanent');
        style();
        resize();
        timing.mounted = performance.now();

        return {
            update(next) {
                model = next && typeof next === 'object' ? next : {};
                if (!model.teeth || typeof model.teeth !== 'object') model.teeth = {};
                const view = ['permanent', 'primary', 'mixed'].includes(model.view) ? model.view : 'permanent';
                // The mixed view's teeth follow the model; every view is rebuilt only when
                // its set of teeth changes.
                const wanted = teethOf(view, model.teeth).map((t) => t.fdi).join();
                if (view !== builtView || wanted !== teeth.map((t) => t.fdi).join()) build(view);
                style();
            },
            setAfter(value) {
                after = !!value;
                style();
            },
            setJaw(value) {
                jaw = ['upper', 'lower'].includes(value) ? value : 'both';
                goal = Object.assign({}, home[jaw]);
                style();
            },
            turn,
            screenOf(fdi) {
                const t = teeth.find((x) => x.fdi === Number(fdi));
                if (!t || !visibleJaw(t.jaw)) return null;
                placeCamera();
                t.holder.updateWorldMatrix(true, false);
                const local = t.missing ? new T.Vector3(0, 1.2, 0) : new T.Vector3(0, t.size[2] * 0.6, t.size[1] * 0.45);
                const p = project(local.applyMatrix4(t.holder.matrixWorld));
                const rect = element.getBoundingClientRect();
                return {x: Math.round(rect.left + p.x), y: Math.round(rect.top + p.y)};
            },
            state() {
                const shown = teeth.filter((t) => visibleJaw(t.jaw));
                const marks = {}, bodies = {}, faces = {};
                for (const t of shown) {
                    if (t.missing) continue;
                    if (t.look.d) marks[t.fdi] = t.look.d;
                    if (t.look.b) bodies[t.fdi] = t.look.b;
                    if (t.look.s && !t.implant) faces[t.fdi] = t.look.s;
                }
                const kinds = {};
                for (const name of ['upper', 'lower']) {
                    const row = teeth.filter((t) => t.jaw === name);
                    kinds[name] = {
                        brackets: row.reduce((n, t) => n + t.items.children.filter((c) => c.geometry === parts.bracket).length, 0),
                        aligner: row.some((t) => t.items.children.some((c) => c.material === parts.aligner)),
                        wire: extras[name].children.length > 0,
                    };
                }
                return {
                    webgl: !!renderer, view: builtView, after, jaw, frames, still: still && !pending, timing,
                    teeth: shown.filter((t) => !t.missing).map((t) => t.fdi),
                    missing: shown.filter((t) => t.missing).map((t) => t.fdi),
                    implants: shown.filter((t) => t.implant).map((t) => t.fdi),
                    planned: shown.filter((t) => t.planned).map((t) => t.fdi),
                    selected: shown.filter((t) => selected.has(t.fdi)).map((t) => t.fdi),
                    marks, bodies, faces, appliances: kinds,
                };
            },
        };
    }

    window.QuorvelDental3D = Object.freeze({mount});
})();
