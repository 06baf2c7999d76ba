// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { mediaFile } from '../../lib/testFiles';
import type { AppConfig, FileInfo } from '../../lib/types';
import { INITIAL_CONFIG } from '../../lib/config';
import { hasSidecarTimes, SidecarNotice } from './SidecarNotice';

afterEach(cleanup);

const exported = [mediaFile('a.jpg', { companionNames: ['a.jpg.supplemental-metadata.json'] })];

function show(files: FileInfo[], config: AppConfig = INITIAL_CONFIG) {
  const saved: Partial<AppConfig>[] = [];
  const view = render(
    <SidecarNotice files={files} config={config} saveConfig={async (patch) => void saved.push(patch)} onTurnedOn={() => {}} />,
  );
  return { saved, view };
}

describe('the offer to read sidecar times', () => {
  it('is for files without a capture time of their own whose JSON goes along', () => {
    expect(hasSidecarTimes(exported)).toBe(true);
    expect(hasSidecarTimes([mediaFile('a.jpg', { companionNames: ['a.xmp'] })])).toBe(false);
    expect(
      hasSidecarTimes([mediaFile('a.jpg', { date_taken: '2024-01-01 00:00:00', companionNames: ['a.jpg.json'] })]),
    ).toBe(false);
  });

  it('is not made while the setting is on', () => {
    show(exported, { ...INITIAL_CONFIG, read_sidecar_times: true });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('is made once: after an answer no folder shows it again', () => {
    const first = show(exported);
    fireEvent.click(screen.getByRole('button', { name: '不用了' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(first.saved).toEqual([]);
    first.view.unmount();
    show([mediaFile('b.jpg', { companionNames: ['b.jpg.json'] })]);
    expect(screen.queryByRole('status')).toBeNull();
  });
});
