// The Panomix tour viewer: looks around inside the cubes of a tour that `panomix web` wrote.
//
// Conventions are those of `panomix render` and `panomix view`: yaw grows to the right (90
// looks at face 4), pitch grows upward (90 looks at face 5), and the field of view spans the
// picture's width. Directions are x to the right, y up, z ahead, seen from the cube's centre.
//
// The first half of this file is plain arithmetic with no browser in it, so that Node runs
// its tests; the second half draws, with WebGL where the browser has it and a 2D canvas
// where it has not.
'use strict';

const kMinFov = 30;
const kMaxFov = 120;
const kDefaultFov = 90;
const kTilesPerRow = 4;
const kCheckerSide = 64;
const kCheckerSquare = 8;
const kCheckerLight = 160;
const kCheckerDark = 96;
const kDegree = Math.PI / 180;

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// A yaw in (-180, 180], so that the fragment stays short however far one turns.
function wrapYaw(yaw) {
  let turned = yaw % 360;
  if (turned <= -180) turned += 360;
  if (turned > 180) turned -= 360;
  return turned;
}

// A view as the viewer holds it: every field in range.
function normalView(view) {
  return {
    cube: view.cube,
    yaw: wrapYaw(view.yaw),
    pitch: clamp(view.pitch, -90, 90),
    fov: clamp(view.fov, kMinFov, kMaxFov),
  };
}

// A decimal number as the fragment writes it, and nothing else: no hex, no exponent
// surprises from an empty string, no Infinity.
function readNumber(text) {
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

// Reads `#cube=N&yaw=D&pitch=D&fov=D&ui=0` over `view`: a value that is not a number is
// ignored, one out of range is clamped, a cube that the tour lacks is ignored. Returns the
// new view and whether controls are shown.
function parseFragment(fragment, view, cubeNumbers) {
  const result = Object.assign({}, view);
  let ui = true;
  const text = (fragment || '').replace(/^#/, '');
  for (const part of text.split('&')) {
    const equals = part.indexOf('=');
    if (equals < 0) continue;
    const key = part.slice(0, equals);
    let raw;
    try {
      raw = decodeURIComponent(part.slice(equals + 1));
    } catch (e) {
      continue;
    }
    const value = readNumber(raw);
    if (value === null) continue;
    if (key === 'cube') {
      if (Number.isInteger(value) && cubeNumbers.indexOf(value) >= 0) result.cube = value;
    } else if (key === 'yaw' || key === 'pitch' || key === 'fov') {
      result[key] = value;
    } else if (key === 'ui') {
      ui = value !== 0;
    }
  }
  return { view: normalView(result), ui: ui };
}

function roundTo(value, places) {
  const scale = Math.pow(10, places);
  const rounded = Math.round(value * scale) / scale;
  return Object.is(rounded, -0) ? 0 : rounded;
}

function formatFragment(view, ui) {
  const v = normalView(view);
  let text = '#cube=' + v.cube + '&yaw=' + roundTo(v.yaw, 2) + '&pitch=' + roundTo(v.pitch, 2) +
             '&fov=' + roundTo(v.fov, 2);
  if (!ui) text += '&ui=0';
  return text;
}

function directionFromYawPitch(yaw, pitch) {
  return [Math.sin(yaw) * Math.cos(pitch), Math.sin(pitch), Math.cos(yaw) * Math.cos(pitch)];
}

// The camera of `panomix render`: where it looks, and its right and up, for a view in
// degrees.
function viewBasis(yawDegrees, pitchDegrees) {
  const yaw = yawDegrees * kDegree;
  const pitch = pitchDegrees * kDegree;
  return {
    ahead: directionFromYawPitch(yaw, pitch),
    right: directionFromYawPitch(yaw + Math.PI / 2, 0),
    up: directionFromYawPitch(yaw, pitch + Math.PI / 2),
  };
}

// The ray through the centre of pixel (column, row) of a width x height view.
function rayThroughPixel(basis, fov, width, height, column, row) {
  const halfWidth = Math.tan((fov * kDegree) / 2);
  const pixel = (2 * halfWidth) / width;
  const x = (column + 0.5) * pixel - halfWidth;
  const y = (pixel * height) / 2 - (row + 0.5) * pixel;
  const ray = [0, 0, 0];
  for (let i = 0; i < 3; ++i) ray[i] = basis.ahead[i] + x * basis.right[i] + y * basis.up[i];
  return ray;
}

// The face a direction passes through and where: u from -1 (left edge) to 1, v from -1
// (top edge) to 1, as the face's picture is seen from inside.
function directionToFace(x, y, z) {
  const ax = Math.abs(x), ay = Math.abs(y), az = Math.abs(z);
  if (az >= ax && az >= ay) {
    if (az === 0) return { face: 1, u: 0, v: 0 };
    return z > 0 ? { face: 1, u: x / az, v: -y / az } : { face: 3, u: -x / az, v: -y / az };
  }
  if (ax >= ay) {
    return x > 0 ? { face: 4, u: -z / ax, v: -y / ax } : { face: 2, u: z / ax, v: -y / ax };
  }
  return y > 0 ? { face: 5, u: x / ay, v: z / ay } : { face: 6, u: x / ay, v: -z / ay };
}

// The point of the cube's surface at (u, v) of a face.
function faceToDirection(face, u, v) {
  switch (face) {
    case 1: return [u, -v, 1];
    case 2: return [-1, -v, u];
    case 3: return [-u, -v, -1];
    case 4: return [1, -v, -u];
    case 5: return [u, 1, v];
    default: return [u, -1, -v];
  }
}

// Where a tile's interior lies in its picture, as texture coordinates from 0 to 1: a tile
// of `side` pixels repeats its neighbours in a ring `border` pixels wide.
function interiorSpan(side, border) {
  return [border / side, (side - border) / side];
}

// The four corners of tile (row, column) of a face cut into grid x grid tiles, top left,
// bottom left, top right, bottom right (a triangle strip), each with its position on the
// cube and its texture coordinates.
function tileQuad(face, grid, row, column, side, border) {
  const span = interiorSpan(side, border);
  const u0 = (column / grid) * 2 - 1, u1 = ((column + 1) / grid) * 2 - 1;
  const v0 = (row / grid) * 2 - 1, v1 = ((row + 1) / grid) * 2 - 1;
  const corners = [[u0, v0, span[0], span[0]], [u0, v1, span[0], span[1]],
                   [u1, v0, span[1], span[0]], [u1, v1, span[1], span[1]]];
  const out = [];
  for (const c of corners) {
    const p = faceToDirection(face, c[0], c[1]);
    out.push(p[0], p[1], p[2], c[2], c[3]);
  }
  return out;
}

// Column-major 4 x 4 matrix that takes a direction to clip space for the camera of
// `basis`: the field of view across the width, the aspect of width / height.
function viewProjection(basis, fov, width, height) {
  const halfWidth = Math.tan((fov * kDegree) / 2);
  const halfHeight = (halfWidth * height) / width;
  const near = 0.01, far = 10;
  const a = basis.ahead, r = basis.right, u = basis.up;
  // Eye coordinates: x = p.right, y = p.up, z = -p.ahead (looking down -z).
  const sx = 1 / halfWidth, sy = 1 / halfHeight;
  const zz = (far + near) / (near - far), zw = (2 * far * near) / (near - far);
  const rows = [
    [sx * r[0], sx * r[1], sx * r[2], 0],
    [sy * u[0], sy * u[1], sy * u[2], 0],
    [-zz * a[0], -zz * a[1], -zz * a[2], zw],
    [a[0], a[1], a[2], 0],
  ];
  const m = new Float32Array(16);
  for (let row = 0; row < 4; ++row) {
    for (let column = 0; column < 4; ++column) m[column * 4 + row] = rows[row][column];
  }
  return m;
}

// Dragging moves the picture with the pointer: a drag to the right turns the view left.
function dragView(view, dx, dy, width) {
  const degreesPerPixel = view.fov / Math.max(1, width);
  return normalView({
    cube: view.cube,
    yaw: view.yaw - dx * degreesPerPixel,
    pitch: view.pitch + dy * degreesPerPixel,
    fov: view.fov,
  });
}

function zoomView(view, factor) {
  return normalView({ cube: view.cube, yaw: view.yaw, pitch: view.pitch, fov: view.fov * factor });
}

// The red, green, blue, alpha at stored position (px, py) of a tile (pixel centres at whole
// numbers), bilinear, clamped to the tile.
function sampleTile(tile, px, py, out) {
  const side = tile.side;
  const x = clamp(px, 0, side - 1), y = clamp(py, 0, side - 1);
  const ix = Math.min(Math.floor(x), side - 2), iy = Math.min(Math.floor(y), side - 2);
  const fx = x - ix, fy = y - iy;
  const p = tile.pixels;
  const i00 = (iy * side + ix) * 4, i01 = i00 + 4, i10 = i00 + side * 4, i11 = i10 + 4;
  for (let c = 0; c < 4; ++c) {
    const top = p[i00 + c] + (p[i01 + c] - p[i00 + c]) * fx;
    const bottom = p[i10 + c] + (p[i11 + c] - p[i10 + c]) * fx;
    out[c] = top + (bottom - top) * fy;
  }
}

// The colour that `panomix render` shows for a direction: the tile it falls in, sampled
// between its border rings. `tileAt(face, index)` gives a tile with side, border and
// pixels, or null for none yet.
function sampleDirection(tileAt, grid, ray, out) {
  const point = directionToFace(ray[0], ray[1], ray[2]);
  const tx = ((point.u + 1) / 2) * grid, ty = ((point.v + 1) / 2) * grid;
  const column = clamp(Math.floor(tx), 0, grid - 1), row = clamp(Math.floor(ty), 0, grid - 1);
  const tile = tileAt(point.face, row * grid + column);
  if (!tile) return false;
  const scale = tile.side - 2 * tile.border;
  sampleTile(tile, tile.border - 0.5 + (tx - column) * scale,
             tile.border - 0.5 + (ty - row) * scale, out);
  return true;
}

// The checkerboard that stands for a tile the file does not hold, as `panomix view` draws
// it: red, green, blue, alpha rows.
function checkerPixels() {
  const pixels = new Uint8ClampedArray(kCheckerSide * kCheckerSide * 4);
  for (let y = 0; y < kCheckerSide; ++y) {
    for (let x = 0; x < kCheckerSide; ++x) {
      const light = (Math.floor(x / kCheckerSquare) + Math.floor(y / kCheckerSquare)) % 2 === 0;
      const at = (y * kCheckerSide + x) * 4;
      pixels[at] = pixels[at + 1] = pixels[at + 2] = light ? kCheckerLight : kCheckerDark;
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}

// The face pixels across a level of a face, the tiles' interiors side by side.
function levelSide(level) {
  let side = 0;
  for (const tile of level.tiles) {
    if (tile.src) side = Math.max(side, (tile.side - 2 * tile.border) * level.grid);
  }
  return side;
}

// The finest level worth loading: the first, coarse to fine, whose pixels are no smaller
// than the screen's at the view's centre; the finest when none is that fine.
function neededLevel(levels, fov, width) {
  const wanted = width / Math.tan((fov * kDegree) / 2);
  for (let i = 0; i < levels.length; ++i) {
    if (levelSide(levels[i]) >= wanted) return i;
  }
  return levels.length - 1;
}

// The tiles of a grid x grid face that a view shows, as a set of "face:index" keys, found
// by casting rays across the view and along its edges.
function visibleTiles(basis, fov, width, height, grid) {
  const seen = new Set();
  const steps = 24;
  for (let j = 0; j <= steps; ++j) {
    for (let i = 0; i <= steps; ++i) {
      const ray = rayThroughPixel(basis, fov, width, height, (i / steps) * (width - 1),
                                  (j / steps) * (height - 1));
      const point = directionToFace(ray[0], ray[1], ray[2]);
      const column = clamp(Math.floor(((point.u + 1) / 2) * grid), 0, grid - 1);
      const row = clamp(Math.floor(((point.v + 1) / 2) * grid), 0, grid - 1);
      seen.add(point.face + ':' + (row * grid + column));
    }
  }
  return seen;
}

const maths = {
  kMinFov, kMaxFov, kDefaultFov, kTilesPerRow, kCheckerSide,
  clamp, wrapYaw, normalView, readNumber, parseFragment, formatFragment, viewBasis,
  rayThroughPixel, directionToFace, faceToDirection, interiorSpan, tileQuad, viewProjection,
  dragView, zoomView, sampleTile, sampleDirection, checkerPixels, levelSide, neededLevel,
  visibleTiles,
};

// ---------------------------------------------------------------------------------------
// In the browser.

const kVertexShader = `
attribute vec3 position;
attribute vec2 texel;
uniform mat4 camera;
varying vec2 where;
void main() {
  where = texel;
  gl_Position = camera * vec4(position, 1.0);
}`;

const kFragmentShader = `
precision mediump float;
uniform sampler2D picture;
varying vec2 where;
void main() {
  gl_FragColor = texture2D(picture, where);
}`;

// Draws tiles as textured quads on the cube's faces.
class GlPainter {
  constructor(canvas) {
    const options = { alpha: false, antialias: false,
                      preserveDrawingBuffer: false };
    const gl = canvas.getContext('webgl', options) || canvas.getContext('experimental-webgl', options);
    if (!gl) throw new Error('no WebGL');
    this.gl = gl;
    this.program = this.link(kVertexShader, kFragmentShader);
    this.position = gl.getAttribLocation(this.program, 'position');
    this.texel = gl.getAttribLocation(this.program, 'texel');
    this.camera = gl.getUniformLocation(this.program, 'camera');
  }

  link(vertexText, fragmentText) {
    const gl = this.gl;
    const program = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, vertexText], [gl.FRAGMENT_SHADER, fragmentText]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    return program;
  }

  // A tile's texture and quad, from an image or from red, green, blue, alpha pixels.
  prepare(tile, face, grid, index, source) {
    const gl = this.gl;
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    if (source.pixels) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, source.side, source.side, 0, gl.RGBA,
                    gl.UNSIGNED_BYTE, new Uint8Array(source.pixels.buffer));
    } else {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source.image);
    }
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER,
                  new Float32Array(tileQuad(face, grid, Math.floor(index / grid), index % grid,
                                            source.side, source.border)),
                  gl.STATIC_DRAW);
    return { texture, buffer, alpha: Boolean(tile.alpha) };
  }

  draw(width, height, basis, fov, drawables) {
    const gl = this.gl;
    gl.viewport(0, 0, width, height);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(this.program);
    // Only tiles with transparent pixels are blended, over the page's black: blending the
    // rest cost a software renderer a sixth of its frame rate.
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    let blending = null;
    gl.uniformMatrix4fv(this.camera, false, viewProjection(basis, fov, width, height));
    gl.enableVertexAttribArray(this.position);
    gl.enableVertexAttribArray(this.texel);
    for (const item of drawables) {
      if (blending !== item.gpu.alpha) {
        blending = item.gpu.alpha;
        if (blending) gl.enable(gl.BLEND);
        else gl.disable(gl.BLEND);
      }
      gl.bindBuffer(gl.ARRAY_BUFFER, item.gpu.buffer);
      gl.vertexAttribPointer(this.position, 3, gl.FLOAT, false, 20, 0);
      gl.vertexAttribPointer(this.texel, 2, gl.FLOAT, false, 20, 12);
      gl.bindTexture(gl.TEXTURE_2D, item.gpu.texture);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
  }
}

// Casts a ray per pixel, as `panomix render` does; while the view moves, at a quarter of
// the pixels.
class CanvasPainter {
  constructor(canvas) {
    this.context = canvas.getContext('2d');
    if (!this.context) throw new Error('no 2D canvas');
    this.scratch = document.createElement('canvas');
  }

  prepare(tile, face, grid, index, source) {
    if (source.pixels) return { side: source.side, border: source.border, pixels: source.pixels };
    const side = source.side;
    this.scratch.width = side;
    this.scratch.height = side;
    const context = this.scratch.getContext('2d');
    context.clearRect(0, 0, side, side);
    context.drawImage(source.image, 0, 0);
    return { side, border: source.border, pixels: context.getImageData(0, 0, side, side).data };
  }

  draw(width, height, basis, fov, drawables, moving) {
    const step = moving ? 2 : 1;
    const w = Math.max(1, Math.floor(width / step)), h = Math.max(1, Math.floor(height / step));
    const layers = new Map();
    for (const item of drawables) {
      if (!layers.has(item.grid)) layers.set(item.grid, new Map());
      layers.get(item.grid).set(item.face + ':' + item.index, item.gpu);
    }
    const grids = Array.from(layers.keys()).sort((a, b) => b - a);
    const image = this.context.createImageData(w, h);
    const out = image.data;
    const colour = [0, 0, 0, 0];
    for (let row = 0; row < h; ++row) {
      for (let column = 0; column < w; ++column) {
        const ray = rayThroughPixel(basis, fov, w, h, column, row);
        for (const grid of grids) {
          const tiles = layers.get(grid);
          if (sampleDirection((face, index) => tiles.get(face + ':' + index), grid, ray, colour)) {
            const at = (row * w + column) * 4;
            out[at] = colour[0]; out[at + 1] = colour[1]; out[at + 2] = colour[2]; out[at + 3] = colour[3];
            break;
          }
        }
      }
    }
    this.context.canvas.width = w;
    this.context.canvas.height = h;
    this.context.putImageData(image, 0, 0);
  }
}

// One tour on one page: its scenes, the view, the controls and the fragment.
class Tour {
  constructor(root, description, base) {
    this.root = root;
    this.description = description;
    this.base = base || '';
    this.cubes = description.cubes;
    this.canvas = root.querySelector('canvas');
    try {
      this.painter = new GlPainter(this.canvas);
      this.kind = 'webgl';
    } catch (e) {
      this.canvas = this.replaceCanvas();
      this.painter = new CanvasPainter(this.canvas);
      this.kind = 'canvas';
    }
    root.dataset.painter = this.kind;
    this.loaded = new Map();   // "cube:face:level:index" -> prepared tile
    this.loading = new Set();
    this.pending = 0;
    this.pointers = new Map();
    this.moving = false;
    const numbers = this.cubes.map((c) => c.number);
    const first = parseFragment(window.location.hash,
                                { cube: numbers[0], yaw: 0, pitch: 0, fov: kDefaultFov }, numbers);
    this.view = first.view;
    this.ui = first.ui;
    this.firstViewShown = false;
    this.buildControls();
    this.listen();
    this.showProblems();
    this.redraw();
  }

  replaceCanvas() {
    const fresh = document.createElement('canvas');
    this.canvas.replaceWith(fresh);
    return fresh;
  }

  cube() {
    return this.cubes.find((c) => c.number === this.view.cube) || this.cubes[0];
  }

  buildControls() {
    const bar = this.root.querySelector('.controls');
    const list = this.root.querySelector('select');
    for (const cube of this.cubes) {
      const option = document.createElement('option');
      option.value = String(cube.number);
      option.textContent = cube.name || 'Cube ' + cube.number;
      list.appendChild(option);
    }
    list.value = String(this.view.cube);
    list.addEventListener('change', () => this.setView(Object.assign({}, this.view, { cube: Number(list.value) })));
    this.list = list;
    const actions = {
      'zoom-in': () => this.setView(zoomView(this.view, 1 / 1.25)),
      'zoom-out': () => this.setView(zoomView(this.view, 1.25)),
      home: () => this.home(),
      fullscreen: () => this.toggleFullscreen(),
      orientation: () => this.toggleOrientation(),
    };
    for (const button of bar.querySelectorAll('button[data-action]')) {
      button.addEventListener('click', actions[button.dataset.action]);
    }
    if (!('DeviceOrientationEvent' in window)) bar.querySelector('[data-action=orientation]').hidden = true;
    this.root.classList.toggle('no-ui', !this.ui);
  }

  showProblems() {
    const problems = this.description.problems || [];
    const box = this.root.querySelector('.problems');
    if (problems.length === 0) return;
    const list = box.querySelector('ul');
    for (const text of problems) {
      const item = document.createElement('li');
      item.textContent = text;
      list.appendChild(item);
    }
    box.hidden = false;
  }

  home() {
    this.setView({ cube: this.view.cube, yaw: 0, pitch: 0, fov: kDefaultFov });
  }

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (this.root.requestFullscreen) this.root.requestFullscreen();
  }

  toggleOrientation() {
    if (this.orientation) {
      window.removeEventListener('deviceorientation', this.orientation);
      this.orientation = null;
      return;
    }
    const start = () => {
      let reference = null;
      this.orientation = (event) => {
        if (event.alpha === null) return;
        // Holding the phone upright looks ahead: beta 90 is level, alpha turns left.
        if (reference === null) reference = event.alpha + this.view.yaw;
        this.setView(Object.assign({}, this.view, { yaw: reference - event.alpha, pitch: event.beta - 90 }));
      };
      window.addEventListener('deviceorientation', this.orientation);
    };
    const ask = window.DeviceOrientationEvent && window.DeviceOrientationEvent.requestPermission;
    if (ask) ask().then((answer) => { if (answer === 'granted') start(); }).catch(() => {});
    else start();
  }

  listen() {
    const canvasHost = this.root;
    canvasHost.addEventListener('pointerdown', (event) => {
      if (event.target.closest('.controls, .problems')) return;
      try {
        canvasHost.setPointerCapture(event.pointerId);
      } catch (e) {
        // A pointer the browser no longer knows: the drag works without capture.
      }
      this.pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
      this.moving = true;
    });
    canvasHost.addEventListener('pointermove', (event) => {
      const last = this.pointers.get(event.pointerId);
      if (!last) return;
      if (this.pointers.size === 1) {
        this.setView(dragView(this.view, event.clientX - last.x, event.clientY - last.y, this.root.clientWidth));
      } else if (this.pointers.size === 2) {
        const other = Array.from(this.pointers.entries()).find(([id]) => id !== event.pointerId)[1];
        const before = Math.hypot(last.x - other.x, last.y - other.y);
        const after = Math.hypot(event.clientX - other.x, event.clientY - other.y);
        if (before > 0 && after > 0) this.setView(zoomView(this.view, before / after));
      }
      this.pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    });
    const up = (event) => {
      this.pointers.delete(event.pointerId);
      if (this.pointers.size === 0) {
        this.moving = false;
        this.redraw();
      }
    };
    canvasHost.addEventListener('pointerup', up);
    canvasHost.addEventListener('pointercancel', up);
    canvasHost.addEventListener('wheel', (event) => {
      event.preventDefault();
      this.setView(zoomView(this.view, Math.pow(1.0015, event.deltaY)));
    }, { passive: false });
    window.addEventListener('keydown', (event) => this.key(event));
    window.addEventListener('resize', () => this.redraw());
    window.addEventListener('hashchange', () => {
      const read = parseFragment(window.location.hash, this.view, this.cubes.map((c) => c.number));
      this.ui = read.ui;
      this.root.classList.toggle('no-ui', !this.ui);
      this.setView(read.view, true);
    });
  }

  key(event) {
    const step = this.view.fov / 18;
    const v = this.view;
    const turns = {
      ArrowLeft: { yaw: v.yaw - step }, ArrowRight: { yaw: v.yaw + step },
      ArrowUp: { pitch: v.pitch + step }, ArrowDown: { pitch: v.pitch - step },
      '+': { fov: v.fov / 1.1 }, '=': { fov: v.fov / 1.1 }, '-': { fov: v.fov * 1.1 },
    };
    if (turns[event.key]) {
      this.setView(Object.assign({}, v, turns[event.key]));
    } else if (event.key === 'Home') {
      this.home();
    } else if (event.key === 'PageUp' || event.key === 'PageDown') {
      const at = this.cubes.findIndex((c) => c.number === v.cube);
      const next = (at + (event.key === 'PageDown' ? 1 : this.cubes.length - 1)) % this.cubes.length;
      this.setView(Object.assign({}, v, { cube: this.cubes[next].number }));
    } else {
      return;
    }
    event.preventDefault();
  }

  setView(view, fromFragment) {
    this.view = normalView(view);
    this.list.value = String(this.view.cube);
    if (!fromFragment) this.keepInFragment();
    this.redraw();
  }

  // The fragment follows the view, written at most four times a second.
  keepInFragment() {
    if (this.fragmentTimer) return;
    this.fragmentTimer = setTimeout(() => {
      this.fragmentTimer = null;
      history.replaceState(null, '', formatFragment(this.view, this.ui));
    }, 250);
  }

  redraw() {
    if (this.frameAsked) return;
    this.frameAsked = true;
    requestAnimationFrame(() => {
      this.frameAsked = false;
      this.draw();
    });
  }

  // Asks for the tiles the view needs, coarse levels first.
  request(cube, basis, width, height) {
    const wanted = [];
    cube.faces.forEach((face, f) => {
      const last = neededLevel(face.levels, this.view.fov, width);
      for (let l = 0; l <= last; ++l) {
        const level = face.levels[l];
        const visible = l === 0 ? null : visibleTiles(basis, this.view.fov, width, height, level.grid);
        level.tiles.forEach((tile, index) => {
          if (visible && !visible.has(f + 1 + ':' + index)) return;
          wanted.push([l, f, index, tile]);
        });
      }
    });
    wanted.sort((a, b) => a[0] - b[0]);
    for (const [l, f, index, tile] of wanted) this.load(cube, f, l, index, tile);
  }

  load(cube, f, l, index, tile) {
    const key = cube.number + ':' + f + ':' + l + ':' + index;
    if (this.loaded.has(key) || this.loading.has(key)) return;
    const grid = cube.faces[f].levels[l].grid;
    if (!tile.src) {
      const source = { side: kCheckerSide, border: 0, pixels: checkerPixels() };
      this.loaded.set(key, this.painter.prepare(tile, f + 1, grid, index, source));
      return;
    }
    this.loading.add(key);
    const image = new Image();
    image.onload = () => {
      this.loading.delete(key);
      const source = { side: tile.side, border: tile.border, image };
      this.loaded.set(key, this.painter.prepare(tile, f + 1, grid, index, source));
      this.redraw();
    };
    image.onerror = () => {
      this.loading.delete(key);
      const source = { side: kCheckerSide, border: 0, pixels: checkerPixels() };
      this.loaded.set(key, this.painter.prepare(tile, f + 1, grid, index, source));
      this.redraw();
    };
    image.src = this.base + tile.src;
  }

  // Coarse levels first, so that finer tiles cover them where they have arrived; a
  // coarse tile wholly under loaded finer ones is left out, so that the finer tiles'
  // transparent pixels show what is behind the cube, not the coarse picture.
  drawables(cube) {
    const items = [];
    cube.faces.forEach((face, f) => {
      const present = face.levels.map((level, l) => level.tiles.map((_, i) => this.loaded.get(cube.number + ':' + f + ':' + l + ':' + i)));
      const covered = (l, grid, row, column) => {
        const next = l + 1;
        if (next >= face.levels.length) return false;
        const g = face.levels[next].grid;
        const ratio = g / grid;
        if (!Number.isInteger(ratio) || ratio < 1) return false;
        for (let r = row * ratio; r < (row + 1) * ratio; ++r) {
          for (let c = column * ratio; c < (column + 1) * ratio; ++c) {
            if (!present[next][r * g + c] && !covered(next, g, r, c)) return false;
          }
        }
        return true;
      };
      face.levels.forEach((level, l) => {
        present[l].forEach((gpu, index) => {
          if (!gpu) return;
          const row = Math.floor(index / level.grid), column = index % level.grid;
          if (covered(l, level.grid, row, column)) return;
          items.push({ gpu, face: f + 1, index, grid: level.grid });
        });
      });
    });
    return items;
  }

  draw() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.root.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.root.clientHeight * ratio));
    // While a drag moves the view, WebGL draws a quarter of the pixels, which the page
    // stretches: in software (headless Chromium's SwiftShader) a whole 1280 x 720 view took
    // 23 ms, too long for 60 frames a second; the view is whole again when the drag ends.
    const scale = this.moving && this.kind === 'webgl' ? 0.5 : 1;
    const drawWidth = Math.max(1, Math.round(width * scale));
    const drawHeight = Math.max(1, Math.round(height * scale));
    if (this.kind === 'webgl' && (this.canvas.width !== drawWidth || this.canvas.height !== drawHeight)) {
      this.canvas.width = drawWidth;
      this.canvas.height = drawHeight;
    }
    const cube = this.cube();
    const basis = viewBasis(this.view.yaw, this.view.pitch);
    this.request(cube, basis, width, height);
    this.painter.draw(drawWidth, drawHeight, basis, this.view.fov, this.drawables(cube), this.moving);
    // Views drawn so far, for whoever measures the frame rate.
    this.root.dataset.draws = String(Number(this.root.dataset.draws || 0) + 1);
    if (!this.firstViewShown && this.loading.size === 0) {
      this.firstViewShown = true;
      // From the start of the page's navigation: what the person opening it waits.
      const ms = Math.round(performance.now());
      this.root.dataset.firstView = String(ms);
      console.info('panomix: first view drawn with ' + this.kind + ' in ' + ms + ' ms');
    }
  }
}

function startTour() {
  const root = document.querySelector('.panomix-tour');
  const inline = document.getElementById('panomix-tour-data');
  if (inline) {
    new Tour(root, JSON.parse(inline.textContent));
    return;
  }
  fetch('tour.json')
    .then((response) => {
      if (!response.ok) throw new Error('tour.json: ' + response.status + ' ' + response.statusText);
      return response.json();
    })
    .then((description) => new Tour(root, description))
    .catch((error) => {
      const box = root.querySelector('.problems');
      box.querySelector('ul').textContent = String(error.message) +
          (window.location.protocol === 'file:' ? ' (a tile folder is meant for a web server; panomix web without --tiles writes one page that opens from disk)' : '');
      box.hidden = false;
    });
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = maths;
} else if (typeof document !== 'undefined') {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startTour);
  else startTour();
}
