import { renderToString } from 'react-dom/server';
import App from './App';

/** The page as it first renders, before any answer from the backend: written into index.html at build time. */
export function prerender(): string {
  return renderToString(<App />);
}
