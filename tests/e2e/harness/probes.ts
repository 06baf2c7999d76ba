// Scripts run inside a page (Chromium or the window) to observe it. Each is a
// plain function so it can be handed to page.evaluate or executeScript.

/** The resolved primary colour of the page with data-theme set to `theme`, and
 *  the colour the same page gives the reference value `expected` (hsl channels). */
export function primaryColourProbe({ theme, expected }: { theme: string; expected: string }): {
  actual: string;
  expected: string;
  raw: string;
} {
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  const raw = getComputedStyle(root).getPropertyValue('--primary').trim();
  const probe = document.createElement('div');
  document.body.appendChild(probe);
  const resolve = (value: string) => {
    probe.style.backgroundColor = '';
    // the variable holds either bare channels ("239 84% 67%") or a colour
    probe.style.backgroundColor = /^[\d.]/.test(value) ? `hsl(${value})` : value;
    return getComputedStyle(probe).backgroundColor;
  };
  const result = { actual: resolve(raw), expected: resolve(expected), raw };
  probe.remove();
  return result;
}

/** Loads `url` as an image and as fetch(); what each saw. */
export async function loadProbe(url: string): Promise<{ image: string; status: number; type: string; size: number }> {
  const image = await new Promise<string>((resolve) => {
    const img = new Image();
    img.onload = () => resolve(`loaded ${img.naturalWidth}x${img.naturalHeight}`);
    img.onerror = () => resolve('error');
    img.src = url;
  });
  try {
    const response = await fetch(url);
    const body = await response.arrayBuffer();
    return { image, status: response.status, type: response.headers.get('content-type') ?? '', size: body.byteLength };
  } catch (error) {
    return { image, status: -1, type: String(error), size: 0 };
  }
}
