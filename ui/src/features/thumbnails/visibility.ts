// One IntersectionObserver for all cells: each cell needs only the first
// moment any part of it is on screen.

type Callback = () => void;

let observer: IntersectionObserver | null = null;
const callbacks = new Map<Element, Callback>();

function shared(): IntersectionObserver {
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const callback = callbacks.get(entry.target);
      if (!callback) continue;
      callbacks.delete(entry.target);
      observer?.unobserve(entry.target);
      callback();
    }
  });
  return observer;
}

/** Calls `onSeen` once, the first time the element is inside the visible area. Returns the stop function. */
export function whenFirstVisible(element: Element, onSeen: Callback): () => void {
  callbacks.set(element, onSeen);
  shared().observe(element);
  return () => {
    if (callbacks.delete(element)) observer?.unobserve(element);
  };
}
