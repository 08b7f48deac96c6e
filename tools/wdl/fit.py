#!/usr/bin/python3
"""Fits Velkaro's win/draw/loss model and checks it on games held out of the fit.

One command rebuilds the corpus, fits, checks and writes the constants' header
src/eval/wdl_model.h (without --write-header it only prints the fit and the check):

    /usr/bin/python3 tools/wdl/fit.py --write-header

It needs the Release build (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build
build -j6), Debian's python3-numpy, stockfish, toga2 and ethereal-chess, and tests/games'
chess.js (cd tests/games && npm ci). Everything it makes goes to build/wdl (--work), with a
copy of the engine it plays; a stage whose file is there already is not run again, so delete
that folder for a fresh corpus. From scratch it takes about 27 minutes, nearly all of it play.

The corpus. Openings: 400 positions after four random legal plies from the start (seeded),
kept where Velkaro's depth-8 score is within 60 cp. Games at 2000+20 ms, each opening played
with both colours, four matches at a time (each match sequential, so at most four engines
think at once), Velkaro at its defaults against, in each of two rounds on openings of their
own:
    Velkaro itself                                           100 games
    toga2 (OwnBook off, Hash 16)                             100 games
    ethereal-chess                                           100 games
    stockfish at Skill Level 8, at Skill Level 14, and at
      UCI_Elo 2500 (UCI_LimitStrength)                       34 + 34 + 32 games
that is 800 games. Positions: up to 8 a game, drawn among those after the first 8 plies of
play that are not in check, from games that ended on the board (mate, stalemate, repetition,
fifty moves, bare material). Every fourth opening pair of each match (both colours) is held
out of the fit, so the split is by game. Each position is scored afresh with `go depth 10` by
Velkaro (four processes, each reused with `ucinewgame` between positions); the outcome is the
game's result from the position's side to move's view.

The model. With s the score in centipawns (clamped to +-2000) and m the non-king material in
pawn units (P 1, N B 3, R 5, Q 9, clamped to 10..78), x = m / 58:
    win  = 1 / (1 + exp((a(x) - s) / b(x)))
    loss = 1 / (1 + exp((a(x) + s) / b(x)))
    draw = 1 - win - loss
with a and b cubics in x (a held at 0 or above, b at 1 or above), fitted by maximum
likelihood with damped Newton steps. A mate score is won or lost outright and is left out of
the fit.

The check, on the held-out positions: the three-way Brier score (squared errors of the three
chances summed, averaged over positions) of the model as the engine rounds it to per mille,
of the fit corpus's own W/D/L rates given to every position, and of Stockfish's UCI_ShowWDL
after the same `go depth 10`; and a reliability table, predicted win chance by tenths
against the observed win rate.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS_JS = os.path.join(ROOT, 'tools', 'wdl', 'corpus.mjs')
MATCH_JS = os.path.join(ROOT, 'tests', 'games', 'match.mjs')
HEADER = os.path.join(ROOT, 'src', 'eval', 'wdl_model.h')

TC = '2000+20'
OPENING_SEED = 37
POSITION_SEED = 11
PER_GAME = 8
SKIP_PLIES = 8
DEPTH = 10
SCORE_CLAMP = 2000
MATERIAL_MIN, MATERIAL_MAX, MATERIAL_NORM = 10, 78, 58.0
DEGREE = 3
MAX_WORKERS = 4

# The matches: name, second engine (None: Velkaro), its options, games. The streams are played
# side by side, each match of a stream after the other; the corpus is BATCHES rounds of them,
# each round on openings of its own.
TOGA = '/usr/games/toga2'
ETHEREAL = '/usr/games/ethereal-chess'
STOCKFISH = '/usr/games/stockfish'
STREAMS = [
    [('self', None, [], 100)],
    [('toga2', TOGA, ['OwnBook=false', 'Hash=16'], 100)],
    [('ethereal', ETHEREAL, [], 100)],
    [('sf-skill8', STOCKFISH, ['Skill Level=8'], 34),
     ('sf-skill14', STOCKFISH, ['Skill Level=14'], 34),
     ('sf-elo2500', STOCKFISH, ['UCI_LimitStrength=true', 'UCI_Elo=2500'], 32)],
]
BATCHES = 2


# The streams of matches, each match as (name, engine2, options, games, first opening).
def schedule():
    streams = [[] for _ in STREAMS]
    start = 0
    for batch in range(1, BATCHES + 1):
        for k, stream in enumerate(STREAMS):
            for name, engine2, options, games in stream:
                streams[k].append((f'{name}-{batch}', engine2, options, games, start))
                start += (games + 1) // 2
    return streams, start


def log(text):
    print(text, flush=True)


class Uci:
    """One UCI engine process, talked to line by line."""

    def __init__(self, path, options=()):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send('uci')
        self.wait_for('uciok')
        for name, value in options:
            self.send(f'setoption name {name} value {value}')

    def send(self, line):
        self.proc.stdin.write(line + '\n')

    def wait_for(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError('engine exited')
            line = line.rstrip('\n')
            lines.append(line)
            if line.startswith(prefix):
                return lines

    # The last exact score of a fixed search of fen: ('cp' or 'mate', value, wdl or None).
    def search(self, fen, depth):
        self.send('ucinewgame')
        self.send('isready')
        self.wait_for('readyok')
        self.send(f'position fen {fen}')
        self.send(f'go depth {depth}')
        found = None
        for line in self.wait_for('bestmove'):
            if not line.startswith('info') or 'bound' in line:
                continue
            m = re.search(r'\bscore (cp|mate) (-?\d+)', line)
            if not m:
                continue
            w = re.search(r'\bwdl (\d+) (\d+) (\d+)', line)
            found = (m.group(1), int(m.group(2)), [int(v) for v in w.groups()] if w else None)
        if found is None:
            raise RuntimeError(f'no score for {fen}')
        return found

    def quit(self):
        self.send('quit')
        self.proc.wait(timeout=10)


ENGINE = None  # the copy of build/velkaro that the corpus is made with


def velkaro_path():
    return ENGINE


# Copies the built engine into the work folder once, so that a rebuild meanwhile changes no
# game or score of the corpus.
def take_engine(work):
    global ENGINE
    ENGINE = os.path.join(work, 'velkaro')
    if not os.path.exists(ENGINE):
        built = os.path.join(ROOT, 'build', 'velkaro')
        if not os.access(built, os.X_OK):
            sys.exit('build/velkaro is missing: build the Release engine first')
        shutil.copy2(built, ENGINE)


# Runs fn over items on up to MAX_WORKERS engine processes made by make_engine; keeps order.
def on_engines(make_engine, fn, items):
    results = [None] * len(items)
    chunks = [list(range(k, len(items), MAX_WORKERS)) for k in range(MAX_WORKERS)]

    def work(indexes):
        engine = make_engine()
        try:
            for i in indexes:
                results[i] = fn(engine, items[i])
        finally:
            engine.quit()

    with concurrent.futures.ThreadPoolExecutor(MAX_WORKERS) as pool:
        for f in [pool.submit(work, c) for c in chunks if c]:
            f.result()
    return results


def make_openings(work):
    path = os.path.join(work, 'openings.txt')
    if os.path.exists(path):
        return [l for l in open(path).read().split('\n') if l]
    needed = schedule()[1]
    out = subprocess.run(['node', CORPUS_JS, 'openings', str(needed * 4), str(OPENING_SEED)],
                         check=True, capture_output=True, text=True).stdout
    candidates = [l for l in out.split('\n') if l]
    engine = lambda: Uci(velkaro_path())
    scores = on_engines(engine, lambda e, fen: e.search(fen, 8), candidates)
    kept = [fen for fen, (kind, value, _) in zip(candidates, scores) if kind == 'cp' and abs(value) <= 60]
    if len(kept) < needed:
        sys.exit(f'only {len(kept)} balanced openings of {len(candidates)}')
    log(f'openings: {len(kept)} of {len(candidates)} candidates within 60 cp, the first {needed} kept')
    with open(path, 'w') as f:
        f.write('\n'.join(kept[:needed]) + '\n')
    return kept[:needed]


def play_games(work, openings):
    lock = threading.Lock()
    streams, _ = schedule()

    def run_stream(runs):
        for name, engine2, options, games, first in runs:
            pgn = os.path.join(work, f'{name}.pgn')
            if os.path.exists(pgn):
                continue
            book = os.path.join(work, f'{name}.openings')
            with open(book, 'w') as f:
                f.write('\n'.join(openings[first:first + (games + 1) // 2]) + '\n')
            cmd = ['node', MATCH_JS, '--engine1', velkaro_path(), '--engine2', engine2 or velkaro_path(),
                   '--games', str(games), '--tc', TC, '--openings', book, '--pgn', pgn + '.part']
            for o in options:
                cmd += ['--option2', o]
            t0 = time.time()
            out = subprocess.run(cmd, capture_output=True, text=True)
            summary = [l for l in out.stdout.split('\n') if l.startswith('Summary')]
            with lock:
                log(f'games {name}: {summary[0] if summary else out.stdout[-300:]} ({time.time() - t0:.0f} s)')
            if out.returncode != 0 or not os.path.exists(pgn + '.part'):
                raise RuntimeError(f'match {name} failed')
            os.replace(pgn + '.part', pgn)

    with concurrent.futures.ThreadPoolExecutor(len(streams)) as pool:
        for f in [pool.submit(run_stream, s) for s in streams]:
            f.result()
    return [os.path.join(work, f'{run[0]}.pgn') for stream in streams for run in stream]


# A game is held out when its opening pair (rounds 2k+1, 2k+2) is every fourth of its match.
def held_out(game):
    return ((int(game.split('#')[1]) - 1) // 2) % 4 == 3


def score_positions(work, pgns):
    path = os.path.join(work, 'positions.jsonl')
    if os.path.exists(path):
        return [json.loads(l) for l in open(path)]
    out = subprocess.run(['node', CORPUS_JS, 'positions', str(POSITION_SEED), str(PER_GAME), str(SKIP_PLIES)] + pgns,
                         check=True, capture_output=True, text=True).stdout
    positions = [json.loads(l) for l in out.split('\n') if l]
    for p in positions:
        p['held_out'] = held_out(p['game'])
    t0 = time.time()
    scores = on_engines(lambda: Uci(velkaro_path()), lambda e, p: e.search(p['fen'], DEPTH), positions)
    log(f'scored {len(positions)} positions with Velkaro at depth {DEPTH} ({time.time() - t0:.0f} s)')
    held = [p for p in positions if p['held_out']]
    t0 = time.time()
    sf = on_engines(lambda: Uci(STOCKFISH, [('UCI_ShowWDL', 'true')]), lambda e, p: e.search(p['fen'], DEPTH), held)
    log(f'scored {len(held)} held-out positions with Stockfish at depth {DEPTH} ({time.time() - t0:.0f} s)')
    for p, (kind, value, _) in zip(positions, scores):
        p['kind'], p['score'] = kind, value
    for p, (kind, value, wdl) in zip(held, sf):
        p['sf_kind'], p['sf_score'], p['sf_wdl'] = kind, value, wdl
    with open(path + '.part', 'w') as f:
        for p in positions:
            f.write(json.dumps(p) + '\n')
    os.replace(path + '.part', path)
    return positions


def features(positions):
    s = np.clip(np.array([p['score'] for p in positions], float), -SCORE_CLAMP, SCORE_CLAMP)
    m = np.clip(np.array([p['material'] for p in positions], float), MATERIAL_MIN, MATERIAL_MAX)
    y = np.array([p['result'] for p in positions], int)
    return s, m / MATERIAL_NORM, y


# By Horner's rule, lowest power first, as eval/wdl.cpp computes them.
def polynomial(c, x):
    v = np.full_like(x, c[-1])
    for k in range(len(c) - 2, -1, -1):
        v = v * x + c[k]
    return v


def centre_scale(theta, x):
    return polynomial(theta[:DEGREE + 1], x), polynomial(theta[DEGREE + 1:], x)


def chances(theta, s, x):
    a, b = centre_scale(theta, x)
    a, b = np.maximum(a, 0.0), np.maximum(b, 1.0)
    # exp's overflow to infinity gives a chance of 0, as it should.
    with np.errstate(over='ignore'):
        win = 1 / (1 + np.exp((a - s) / b))
        loss = 1 / (1 + np.exp((a + s) / b))
    return win, np.maximum(1 - win - loss, 0.0), loss


def negative_log_likelihood(theta, s, x, y):
    win, draw, loss = chances(theta, s, x)
    p = np.where(y > 0, win, np.where(y < 0, loss, draw))
    return -np.sum(np.log(np.maximum(p, 1e-12)))


# Damped Newton on finite-difference derivatives: few parameters, so these are cheap.
def fit(s, x, y):
    theta = np.zeros(2 * (DEGREE + 1))
    theta[0], theta[DEGREE + 1] = 150.0, 100.0
    f = lambda t: negative_log_likelihood(t, s, x, y)
    n = len(theta)
    damping = 1.0
    value = f(theta)
    for step in range(200):
        h = 1e-3 * np.maximum(np.abs(theta), 1.0)
        grad = np.zeros(n)
        hess = np.zeros((n, n))
        for i in range(n):
            e = np.zeros(n); e[i] = h[i]
            grad[i] = (f(theta + e) - f(theta - e)) / (2 * h[i])
            for j in range(i, n):
                d = np.zeros(n); d[j] = h[j]
                hess[i, j] = hess[j, i] = (f(theta + e + d) - f(theta + e - d) - f(theta - e + d)
                                           + f(theta - e - d)) / (4 * h[i] * h[j])
        while True:
            try:
                move = np.linalg.solve(hess + damping * np.diag(np.abs(np.diag(hess)) + 1e-9), -grad)
            except np.linalg.LinAlgError:
                move = -grad * 1e-6
            trial = f(theta + move)
            if trial < value:
                theta, value = theta + move, trial
                damping = max(damping / 4, 1e-6)
                break
            damping *= 4
            if damping > 1e12:
                return theta, value
        if np.max(np.abs(move) / np.maximum(np.abs(theta), 1.0)) < 1e-7:
            break
    return theta, value


# The model as the engine computes it: per mille, rounded, the draw taking the rest.
def per_mille(theta, s, x):
    win, _, loss = chances(theta, s, x)
    w = np.floor(win * 1000 + 0.5).astype(int)
    l = np.floor(loss * 1000 + 0.5).astype(int)
    over = np.maximum(w + l - 1000, 0)
    w, l = np.where(w >= l, w - over, w), np.where(w >= l, l, l - over)
    return np.vstack([w, 1000 - w - l, l]).T / 1000.0


def outcomes(y):
    return np.vstack([y > 0, y == 0, y < 0]).T.astype(float)


def brier(pred, y):
    return float(np.mean(np.sum((pred - outcomes(y)) ** 2, axis=1)))


def reliability(pwin, y, label):
    log(f'reliability ({label}): predicted win chance by tenths against the observed win rate')
    log('  tenth      count  predicted  observed  |diff|')
    worst = 0.0
    for k in range(10):
        sel = (pwin >= k / 10) & ((pwin < (k + 1) / 10) if k < 9 else (pwin <= 1))
        n = int(sel.sum())
        if n == 0:
            log(f'  {k / 10:.1f}-{(k + 1) / 10:.1f}  {n:6d}')
            continue
        pred, obs = float(pwin[sel].mean()), float((y[sel] > 0).mean())
        mark = ''
        if n >= 50:
            worst = max(worst, abs(pred - obs))
            mark = '' if abs(pred - obs) <= 0.08 else '  MISSED'
        log(f'  {k / 10:.1f}-{(k + 1) / 10:.1f}  {n:6d}  {pred:9.3f}  {obs:8.3f}  {abs(pred - obs):6.3f}{mark}')
    return worst


def write_header(theta, train_positions, games, date, check):
    a, b = theta[:DEGREE + 1], theta[DEGREE + 1:]
    fmt = lambda v: ', '.join(f'{c:.4f}' for c in v)
    text = f"""// Fitted constants of the win/draw/loss model (eval/wdl.cpp), written by tools/wdl/fit.py on
// {date}: {len(train_positions)} positions of {games} games that Velkaro played at {TC} ms against itself,
// toga2, ethereal-chess and stockfish (Skill Level 8 and 14, UCI_Elo 2500), each position scored
// by a depth-{DEPTH} search; the script's header describes the corpus and the form.
// {check}
#pragma once

namespace wdl_model {{
// Centre a(x) and scale b(x) of the logistic, in centipawns, as cubics in
// x = material / MATERIAL_NORM (lowest power first).
constexpr double CENTRE[{DEGREE + 1}] = {{{fmt(a)}}};
constexpr double SCALE[{DEGREE + 1}] = {{{fmt(b)}}};
constexpr double MATERIAL_NORM = {MATERIAL_NORM};
constexpr int MATERIAL_MIN = {MATERIAL_MIN};
constexpr int MATERIAL_MAX = {MATERIAL_MAX};
constexpr int SCORE_CLAMP = {SCORE_CLAMP};
}}  // namespace wdl_model
"""
    with open(HEADER, 'w') as f:
        f.write(text)
    log(f'wrote {os.path.relpath(HEADER, ROOT)}')


def main():
    parser = argparse.ArgumentParser(description='Fits and checks the win/draw/loss model.')
    parser.add_argument('--work', default=os.path.join(ROOT, 'build', 'wdl'), help='folder of the corpus')
    parser.add_argument('--write-header', action='store_true', help='write src/eval/wdl_model.h')
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    t0 = time.time()
    take_engine(args.work)
    openings = make_openings(args.work)
    pgns = play_games(args.work, openings)
    positions = score_positions(args.work, pgns)
    games = len({p['game'] for p in positions})
    mates = [p for p in positions if p['kind'] == 'mate']
    train = [p for p in positions if not p['held_out'] and p['kind'] == 'cp']
    test = [p for p in positions if p['held_out']]
    log(f'corpus: {games} games, {len(positions)} positions ({len(mates)} with a mate score); '
        f'fit on {len(train)} positions of {len({p["game"] for p in train})} games, '
        f'held out {len(test)} positions of {len({p["game"] for p in test})} games')

    s, x, y = features(train)
    theta, _ = fit(s, x, y)
    # The constants as the header writes them, so that what is checked is what the engine runs.
    theta = np.array([float(f'{c:.4f}') for c in theta])
    nll = negative_log_likelihood(theta, s, x, y)
    log(f'fit: negative log-likelihood {nll:.1f} over {len(train)} positions ({nll / len(train):.4f} each)')
    log(f'  centre a(x) = {", ".join(f"{c:.4f}" for c in theta[:DEGREE + 1])}')
    log(f'  scale  b(x) = {", ".join(f"{c:.4f}" for c in theta[DEGREE + 1:])}')
    for m in (78, 60, 40, 25, 12):
        a, b = centre_scale(theta, np.array([m / MATERIAL_NORM]))
        log(f'  material {m:2d}: centre {a[0]:6.1f} cp, scale {b[0]:6.1f} cp')

    rates = outcomes(y).mean(axis=0)
    log(f'fit corpus rates: win {rates[0]:.3f} draw {rates[1]:.3f} loss {rates[2]:.3f}')
    ts, tx, ty = features(test)
    model = per_mille(theta, ts, tx)
    for i, p in enumerate(test):
        if p['kind'] == 'mate':
            model[i] = [1, 0, 0] if p['score'] > 0 else [0, 0, 1]
    sf = np.array([p['sf_wdl'] if p['sf_wdl'] else ([1000, 0, 0] if p['sf_score'] > 0 else [0, 0, 1000])
                   for p in test], float) / 1000
    baseline = np.tile(rates, (len(test), 1))
    b_model, b_base, b_sf = brier(model, ty), brier(baseline, ty), brier(sf, ty)
    log(f'held-out Brier ({len(test)} positions): model {b_model:.4f}, baseline {b_base:.4f} '
        f'(model/baseline {b_model / b_base:.3f}), stockfish {b_sf:.4f}')
    worst = reliability(model[:, 0], ty, 'model, held out')
    reliability(sf[:, 0], ty, 'stockfish, held out')
    ok = b_model <= 0.7 * b_base and b_model <= b_sf and worst <= 0.08
    log(f'targets (Brier <= 0.7x baseline, <= stockfish, tenths of 50+ within 0.08): {"met" if ok else "MISSED"}')
    if args.write_header:
        check = (f'On {len(test)} positions of {len({p["game"] for p in test})} held-out games its Brier score is '
                 f'{b_model:.3f} (the corpus\n// rates {b_base:.3f}, Stockfish {b_sf:.3f}).')
        write_header(theta, train, len({p['game'] for p in train}), datetime.date.today().isoformat(), check)
    log(f'done in {time.time() - t0:.0f} s')


if __name__ == '__main__':
    main()
