// Values fixed when the program is built: CMake hands them to Vite as
// VITE_* variables (see ui/CMakeLists.txt). A page built without them (vite
// dev, tests) behaves like a self-updating build without product facts.

export interface BuildValues {
  /** false in a packaged build: updates come from the system's software manager */
  selfUpdate: boolean;
  /** SPDX licence expression */
  license: string;
  /** address of the program's source */
  sourceUrl: string;
}

export function buildValuesFrom(env: Record<string, unknown>): BuildValues {
  const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  return {
    selfUpdate: text(env.VITE_SELF_UPDATE) !== '0',
    license: text(env.VITE_LICENSE),
    sourceUrl: text(env.VITE_SOURCE_URL),
  };
}

export const BUILD_VALUES: BuildValues = buildValuesFrom(import.meta.env);

/** What a build without self-update says where the update check would be. */
export const UPDATES_FROM_SYSTEM = '此版本由系统的软件管理器更新（如软件中心或 apt），无需在此检查更新。';
