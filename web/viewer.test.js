// The viewer's arithmetic under Node: node --test web/viewer.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const v = require('./viewer.js');

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);

const start = { cube: 1, yaw: 10, pitch: 5, fov: 90 };

test('the fragment sets the view, clamps what is out of range and ignores what is no number', () => {
  const cases = [
    ['#cube=2&yaw=30&pitch=-20&fov=60', { cube: 2, yaw: 30, pitch: -20, fov: 60 }, true],
    ['cube=3&fov=45', { cube: 3, yaw: 10, pitch: 5, fov: 45 }, true],
    ['#fov=5', { cube: 1, yaw: 10, pitch: 5, fov: 30 }, true],
    ['#fov=500&pitch=100', { cube: 1, yaw: 10, pitch: 90, fov: 120 }, true],
    ['#pitch=-1e9', { cube: 1, yaw: 10, pitch: -90, fov: 90 }, true],
    ['#yaw=270', { cube: 1, yaw: -90, pitch: 5, fov: 90 }, true],
    ['#yaw=-540', { cube: 1, yaw: 180, pitch: 5, fov: 90 }, true],
    ['#yaw=abc&pitch=&fov=NaN', start, true],
    ['#yaw=Infinity&pitch=0x10&fov=1e999', start, true],
    ['#yaw=%E0%A4%A&fov=%34%35', { cube: 1, yaw: 10, pitch: 5, fov: 45 }, true],
    ['#cube=9', start, true],
    ['#cube=2.5', start, true],
    ['#cube=two', start, true],
    ['#ui=0', start, false],
    ['#ui=1&yaw=1', { cube: 1, yaw: 1, pitch: 5, fov: 90 }, true],
    ['', start, true],
    ['#&&=&yaw', start, true],
  ];
  for (const [fragment, view, ui] of cases) {
    const read = v.parseFragment(fragment, start, [1, 2, 3]);
    assert.deepEqual(read.view, view, fragment);
    assert.equal(read.ui, ui, fragment);
  }
});

test('a written fragment reads back as the same view', () => {
  for (const view of [{ cube: 2, yaw: -179.5, pitch: 89.25, fov: 30 },
                      { cube: 1, yaw: 0, pitch: 0, fov: 120 }, { cube: 3, yaw: 12.34, pitch: -45, fov: 77.77 }]) {
    for (const ui of [true, false]) {
      const read = v.parseFragment(v.formatFragment(view, ui), start, [1, 2, 3]);
      assert.deepEqual(read.view, view);
      assert.equal(read.ui, ui);
    }
  }
});

test('numbers are read as decimals only', () => {
  const cases = [['12', 12], ['-3.5', -3.5], ['+.5', 0.5], ['1e2', 100], ['', null], [' 1', null],
                 ['0x10', null], ['Infinity', null], ['1e400', null], ['1,5', null], ['.', null]];
  for (const [text, value] of cases) assert.equal(v.readNumber(text), value, JSON.stringify(text));
});

test('the view looks where panomix render looks: yaw to the right, pitch up', () => {
  const cases = [[0, 0, 1], [90, 0, 4], [-90, 0, 2], [180, 0, 3], [0, 90, 5], [0, -90, 6], [45.1, 0, 4]];
  for (const [yaw, pitch, face] of cases) {
    const ray = v.rayThroughPixel(v.viewBasis(yaw, pitch), 90, 2, 2, 0.5, 0.5);
    assert.equal(v.directionToFace(ray[0], ray[1], ray[2]).face, face, `yaw ${yaw} pitch ${pitch}`);
  }
  // The field of view spans the width: the edge pixel's centre is half a pixel inside 45 degrees.
  const width = 1000;
  const ray = v.rayThroughPixel(v.viewBasis(0, 0), 90, width, 10, width - 1, 4.5);
  near(Math.atan2(ray[0], ray[2]) * 180 / Math.PI, Math.atan(1 - 1 / width) * 180 / Math.PI, 1e-9, 'edge');
  // Rows run downwards: the top row looks up.
  assert.ok(v.rayThroughPixel(v.viewBasis(0, 0), 90, 10, 10, 5, 0)[1] > 0);
});

test('every face point maps to a direction and back, and neighbouring faces meet at their edges', () => {
  for (let face = 1; face <= 6; ++face) {
    for (const u of [-0.9, -0.3, 0, 0.45, 0.99]) {
      for (const w of [-0.99, -0.2, 0.3, 0.8]) {
        const d = v.faceToDirection(face, u, w);
        const back = v.directionToFace(d[0], d[1], d[2]);
        assert.equal(back.face, face);
        near(back.u, u, 1e-12, `face ${face} u`);
        near(back.v, w, 1e-12, `face ${face} v`);
      }
    }
  }
  // The seams the build stitches: 2, 1, 4, 3 a ring from left to right; 5 above 1; 6 below.
  const seams = [[1, 1, 0, 4, -1, 0], [2, 1, 0, 1, -1, 0], [4, 1, 0, 3, -1, 0], [3, 1, 0, 2, -1, 0],
                 [1, 0, -1, 5, 0, 1], [1, 0, 1, 6, 0, -1]];
  for (const [fa, ua, va, fb, ub, vb] of seams) {
    assert.deepEqual(v.faceToDirection(fa, ua, va), v.faceToDirection(fb, ub, vb), `${fa} meets ${fb}`);
  }
});

test('the WebGL camera puts each point where the ray through that pixel meets the cube', () => {
  const width = 1280, height = 720;
  for (const [yaw, pitch, fov] of [[0, 0, 90], [130, -60, 30], [-75, 80, 120], [180, 0, 60]]) {
    const basis = v.viewBasis(yaw, pitch);
    const m = v.viewProjection(basis, fov, width, height);
    for (const [column, row] of [[0, 0], [640, 360], [1279, 719], [100, 600]]) {
      const ray = v.rayThroughPixel(basis, fov, width, height, column, row);
      const clip = [0, 1, 2, 3].map((r) => m[r] * ray[0] + m[4 + r] * ray[1] + m[8 + r] * ray[2] + m[12 + r]);
      // The matrix is single precision, as WebGL takes it.
      near(((clip[0] / clip[3] + 1) / 2) * width, column + 0.5, 1e-3, `column at ${yaw},${pitch}`);
      near(((1 - clip[1] / clip[3]) / 2) * height, row + 0.5, 1e-3, `row at ${yaw},${pitch}`);
      assert.ok(Math.abs(clip[2] / clip[3]) < 1, 'inside the depth range');
    }
  }
});

test('a tile quad spans its part of the face and its interior between the border rings', () => {
  const quad = v.tileQuad(1, 4, 1, 2, 130, 1);
  // Top left corner: u = 0, v = -0.5 on face 1; texture from 1/130.
  assert.deepEqual(quad.slice(0, 5), [0, 0.5, 1, 1 / 130, 1 / 130]);
  // Bottom right corner: u = 0.5, v = 0.
  assert.deepEqual(quad.slice(15, 20), [0.5, -0, 1, 129 / 130, 129 / 130]);
});

// A tile whose pixel at (x, y) holds red x, green y, blue 7, alpha 255.
function rampTile(side, border) {
  const pixels = new Uint8ClampedArray(side * side * 4);
  for (let y = 0; y < side; ++y) {
    for (let x = 0; x < side; ++x) pixels.set([x, y, 7, 255], (y * side + x) * 4);
  }
  return { side, border, pixels };
}

test('sampling finds the tile and the position panomix render samples', () => {
  const tiles = new Map();
  tiles.set('1:5', rampTile(10, 1));  // face 1, row 1, column 1
  const tileAt = (face, index) => tiles.get(face + ':' + index);
  const out = [0, 0, 0, 0];
  // The centre of tile 5 of face 1 is at u = v = -0.25: the interior's middle, 4.5 + 0.5 - 0.5.
  assert.ok(v.sampleDirection(tileAt, 4, v.faceToDirection(1, -0.25, -0.25), out));
  assert.deepEqual(out, [4.5, 4.5, 7, 255]);
  // The tile's top left corner samples the first interior pixel's edge: stored 0.5.
  assert.ok(v.sampleDirection(tileAt, 4, v.faceToDirection(1, -0.5 + 1e-9, -0.5 + 1e-9), out));
  near(out[0], 0.5, 1e-6, 'x at the corner');
  near(out[1], 0.5, 1e-6, 'y at the corner');
  assert.equal(v.sampleDirection(tileAt, 4, v.faceToDirection(1, 0.25, -0.25), out), false);
});

test('the checkerboard is the one panomix view draws', () => {
  const pixels = v.checkerPixels();
  assert.equal(pixels.length, 64 * 64 * 4);
  const grey = (x, y) => pixels[(y * 64 + x) * 4];
  assert.equal(grey(0, 0), 160);
  assert.equal(grey(8, 0), 96);
  assert.equal(grey(8, 8), 160);
  assert.equal(grey(63, 0), 96);
  assert.equal(pixels[3], 255);
});

test('dragging moves the picture with the pointer', () => {
  const view = { cube: 1, yaw: 0, pitch: 0, fov: 90 };
  assert.deepEqual(v.dragView(view, 100, 0, 1000), { cube: 1, yaw: -9, pitch: 0, fov: 90 });
  assert.deepEqual(v.dragView(view, 0, -50, 1000), { cube: 1, yaw: 0, pitch: -4.5, fov: 90 });
  assert.equal(v.dragView(view, 0, 5000, 1000).pitch, 90);
  assert.equal(v.zoomView(view, 0.01).fov, 30);
  assert.equal(v.zoomView(view, 100).fov, 120);
});

test('the level loaded is the coarsest whose pixels are no smaller than the screen', () => {
  const level = (grid, side, border) => ({ grid, tiles: new Array(grid * grid).fill({ side, border, src: 'x' }) });
  const levels = [level(1, 258, 1), level(2, 258, 1), level(4, 258, 1), level(4, 512, 1)];
  assert.deepEqual(levels.map(v.levelSide), [256, 512, 1024, 2040]);
  const cases = [[90, 1280, 3], [90, 1000, 2], [120, 200, 0], [120, 800, 1], [30, 640, 3], [30, 100, 1]];
  for (const [fov, width, wanted] of cases) assert.equal(v.neededLevel(levels, fov, width), wanted, `${fov} ${width}`);
  // A level of tiles that are not stored has no pixels to offer.
  assert.equal(v.levelSide({ grid: 4, tiles: [{}, {}] }), 0);
});

test('the tiles in view are those the rays across the view meet', () => {
  const ahead = v.visibleTiles(v.viewBasis(0, 0), 30, 1280, 720, 4);
  assert.deepEqual([...ahead].sort(), ['1:10', '1:5', '1:6', '1:9']);
  const up = v.visibleTiles(v.viewBasis(0, 90), 90, 1280, 720, 1);
  assert.ok(up.has('5:0'));
  assert.ok(!up.has('6:0'));
});
