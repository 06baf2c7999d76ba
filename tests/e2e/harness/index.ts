// The end-to-end harness: see ../README.md.
export { binaries, makeHome, type Home } from './env.ts';
export { startDevServer, type DevServer, type IpcAnswer } from './devserver.ts';
export { launchChromium, type Browser } from './chromium.ts';
export { startWindow, answerFolderDialog, APP_URL, type Window, type CallResult } from './window.ts';
export { startXvfb, findWindows, xrun, type Display } from './xvfb.ts';
export { stopTree, descendants, freePort, sleep, waitForExit, spawnCollecting, withTimeout } from './process.ts';
export { tinyJpeg } from './media.ts';
export { layOutAssetCases, encodePath, type AssetCase } from './assets.ts';
export { primaryColourProbe, loadProbe } from './probes.ts';
