import { describe, expect, it } from 'vitest';
import { ThumbnailQueue } from './queue';

/** A backend whose answers the test releases one by one. */
function controlledBackend() {
  const calls: { path: string; answer: (cachePath: string) => void; fail: (error: Error) => void }[] = [];
  const fetch = (path: string) =>
    new Promise<string>((resolve, reject) => {
      calls.push({ path, answer: resolve, fail: reject });
    });
  return { calls, fetch };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function track(promise: Promise<string>) {
  const outcome: { value?: string; error?: unknown } = {};
  promise.then(
    (value) => (outcome.value = value),
    (error: unknown) => (outcome.error = error),
  );
  return outcome;
}

describe('ThumbnailQueue', () => {
  it('keeps six outstanding out of twenty, and each answer starts the next in order', async () => {
    const backend = controlledBackend();
    const queue = new ThumbnailQueue(backend.fetch, (p) => `url:${p}`);
    const outcomes = Array.from({ length: 20 }, (_, i) => track(queue.request(`/f/${i}.jpg`).promise));

    expect(backend.calls.map((c) => c.path)).toEqual([0, 1, 2, 3, 4, 5].map((i) => `/f/${i}.jpg`));
    expect(queue.inFlight).toBe(6);
    expect(queue.queued).toBe(14);

    backend.calls[2].answer('/cache/2.jpg');
    await settle();
    expect(backend.calls).toHaveLength(7);
    expect(backend.calls[6].path).toBe('/f/6.jpg');
    expect(queue.inFlight).toBe(6);
    expect(outcomes[2].value).toBe('url:/cache/2.jpg');

    for (let i = 0; i < 20; i++) {
      if (i === 2) continue;
      await settle();
      backend.calls[i].answer(`/cache/${i}.jpg`);
    }
    await settle();
    expect(backend.calls).toHaveLength(20);
    expect(queue.inFlight).toBe(0);
    expect(outcomes.map((o) => o.value)).toEqual(Array.from({ length: 20 }, (_, i) => `url:/cache/${i}.jpg`));
  });

  it('answers an empty text for no thumbnail and passes failures on', async () => {
    const backend = controlledBackend();
    const queue = new ThumbnailQueue(backend.fetch, (p) => `url:${p}`);
    const none = track(queue.request('/f/a.heic').promise);
    const failed = track(queue.request('/f/b.jpg').promise);
    backend.calls[0].answer('');
    backend.calls[1].fail(new Error('decode failed'));
    await settle();
    expect(none.value).toBe('');
    expect((failed.error as Error).message).toBe('decode failed');
    expect(queue.inFlight).toBe(0);
  });

  it('a new list drops waiting requests unsent and discards answers of the old one', async () => {
    const backend = controlledBackend();
    const queue = new ThumbnailQueue(backend.fetch, (p) => `url:${p}`);
    const old = Array.from({ length: 8 }, (_, i) => track(queue.request(`/old/${i}.jpg`).promise));
    queue.newList();
    expect(queue.queued).toBe(0);
    const fresh = track(queue.request('/new/0.jpg').promise);
    // Six old calls still hold all slots: the new one waits for a free one.
    expect(backend.calls).toHaveLength(6);

    backend.calls[0].answer('/cache/old0.jpg');
    backend.calls[1].fail(new Error('late failure'));
    await settle();
    expect(backend.calls.map((c) => c.path).slice(6)).toEqual(['/new/0.jpg']);
    backend.calls[6].answer('/cache/new0.jpg');
    for (const call of backend.calls.slice(2, 6)) call.answer('/cache/late.jpg');
    await settle();

    expect(fresh.value).toBe('url:/cache/new0.jpg');
    // Old requests: none answered, neither the finished nor the waiting ones, nor the failure.
    expect(old.every((o) => o.value === undefined && o.error === undefined)).toBe(true);
    expect(backend.calls.some((c) => c.path === '/old/6.jpg' || c.path === '/old/7.jpg')).toBe(false);
    expect(queue.inFlight).toBe(0);
  });

  it('cancel drops a waiting request; a sent one runs to its end', async () => {
    const backend = controlledBackend();
    const queue = new ThumbnailQueue(backend.fetch, (p) => `url:${p}`, 1);
    const sent = queue.request('/f/1.jpg');
    const waiting = queue.request('/f/2.jpg');
    const third = track(queue.request('/f/3.jpg').promise);
    waiting.cancel();
    sent.cancel();
    expect(queue.queued).toBe(1);
    const sentOutcome = track(sent.promise);
    backend.calls[0].answer('/cache/1.jpg');
    await settle();
    expect(sentOutcome.value).toBe('url:/cache/1.jpg');
    expect(backend.calls.map((c) => c.path)).toEqual(['/f/1.jpg', '/f/3.jpg']);
    backend.calls[1].answer('/cache/3.jpg');
    await settle();
    expect(third.value).toBe('url:/cache/3.jpg');
  });

  it('a backend that throws synchronously still frees its slot', async () => {
    let calls = 0;
    const queue = new ThumbnailQueue(
      () => {
        calls += 1;
        throw new Error('no bridge');
      },
      (p) => p,
      1,
    );
    const a = track(queue.request('/a.jpg').promise);
    const b = track(queue.request('/b.jpg').promise);
    await settle();
    await settle();
    expect(calls).toBe(2);
    expect((a.error as Error).message).toBe('no bridge');
    expect((b.error as Error).message).toBe('no bridge');
    expect(queue.inFlight).toBe(0);
  });
});
