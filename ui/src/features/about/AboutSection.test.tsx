// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppProvider } from '../../app/AppProvider';
import { UPDATES_FROM_SYSTEM, type BuildValues } from '../../lib/buildValues';
import { AboutSection, type AboutSectionProps } from './AboutSection';
import type { MakerInfo } from './makerInfo';

const calls: [string, unknown][] = [];
vi.mock('../../lib/invoke', () => ({
  errorText: (e: unknown) => String(e),
  invoke: async (cmd: string, args: unknown) => {
    calls.push([cmd, args]);
    return null;
  },
}));

afterEach(() => {
  cleanup();
  calls.length = 0;
});

const packaged: BuildValues = { selfUpdate: false, license: 'MIT', sourceUrl: 'https://src.example/tidelark' };

function show(build: BuildValues, maker?: MakerInfo) {
  const props: AboutSectionProps = {
    version: '0.2.2',
    buildTime: '2026-06-20 14:20:11',
    build,
    maker,
    onVersionClick: () => {},
    checkState: 'idle',
    checkError: '',
    onCheck: () => {},
    downloadState: 'idle',
    onDownload: () => {},
  };
  return render(
    <AppProvider>
      <AboutSection {...props} />
    </AppProvider>,
  );
}

describe('AboutSection', () => {
  it('in a packaged build shows the product facts and where updates come from, and no check', () => {
    const { container } = show(packaged);
    expect(screen.getByTestId('product-facts').textContent).toBe(
      '名称Tidelark版本0.2.2编译时间2026-06-20 14:20:11许可证MIT源代码https://src.example/tidelark',
    );
    expect(screen.getByTestId('updates-from-system').textContent).toBe(UPDATES_FROM_SYSTEM);
    expect(screen.queryByRole('button', { name: '检查更新' })).toBeNull();
    // No placeholder material and no blank contact images.
    expect(container.textContent).not.toMatch(/作者名|公众号名称|000000000|作者信息|打赏支持/);
    expect(container.querySelectorAll('img')).toHaveLength(0);
  });

  it('opens the source address through the backend', () => {
    show(packaged);
    fireEvent.click(screen.getByRole('button', { name: 'https://src.example/tidelark' }));
    expect(calls).toEqual([['open_url', { url: 'https://src.example/tidelark' }]]);
  });

  it('in a self-updating build keeps the update check', () => {
    show({ ...packaged, selfUpdate: true });
    expect(screen.getByRole('button', { name: '检查更新' })).toBeTruthy();
    expect(screen.queryByTestId('updates-from-system')).toBeNull();
  });

  it("shows the maker's material once it is supplied", () => {
    const maker: MakerInfo = {
      authorName: 'Ann',
      accountName: 'Ann Photo',
      homeUrl: 'https://ann.example',
      qqGroupName: 'Group',
      qqGroupNumber: '12345',
      images: { appreciation: '/img/a.jpg', account: '/img/b.jpg', qqGroup: '/img/c.jpg' },
    };
    show(packaged, maker);
    expect(screen.getByText('作者：Ann')).toBeTruthy();
    expect(screen.getByRole('button', { name: '加入QQ群 12345' })).toBeTruthy();
    expect(screen.getByAltText('微信赞赏码').getAttribute('src')).toBe('/img/a.jpg');
  });
});
