import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import './index.css';
import App from './App';

const root = document.getElementById('root')!;
const app = (
  <StrictMode>
    <App />
  </StrictMode>
);
// The built page holds the first render already; the dev server's does not.
// From here on React catches input on the page and replays it once hydrated.
if (root.firstElementChild) {
  hydrateRoot(root, app);
  root.removeAttribute('inert');
} else {
  createRoot(root).render(app);
}
