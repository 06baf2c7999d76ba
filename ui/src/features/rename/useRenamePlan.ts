import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { companionGroups } from '../../lib/companions';
import { finish, runInSlices } from '../../lib/slices';
import type { FileInfo, PlanEntry, RenameMode, TimeChoice, TimeShift } from '../../lib/types';
import { EVERY_FILE, PLAN_STEP, planRenamesInSteps, type PlannerSettings } from './planner';

export interface RenamePlanInput {
  active: boolean;
  files: FileInfo[];
  mode: RenameMode;
  timeChoices: ReadonlyMap<string, TimeChoice>;
  preferDateTaken: boolean;
  dateFormat: string;
  duplicateSuffix: string;
  /** The folder's camera clock corrections. */
  timeShifts?: readonly TimeShift[];
  /** Companions are kept: no two groups share a stem. */
  keepCompanions?: boolean;
}

export interface RenamePlan {
  entries: PlanEntry[];
  /**
   * The entry of each row (companionGroups' rows of the list, in their
   * order), undefined where a row has none: an array beside the rows instead
   * of a map by path, which for 100,000 files is megabytes.
   */
  byRow: readonly (PlanEntry | undefined)[];
}

export interface RenamePlanState {
  /** What the table shows: the plan of the current input, or while a long list is being planned, the last one of the same list. */
  plan: RenamePlan;
  /** True while `plan` is not yet the current input's. */
  pending: boolean;
  /** The current input's plan, planned on the spot if the slices have not finished; for actions. */
  current: () => RenamePlan;
}

/** Lists longer than this are planned in slices after the render, so the rows paint first. */
export const SLICED_ABOVE = 2000;

const EMPTY: RenamePlan = { entries: [], byRow: [] };

/** planRenamesInSteps, then its entries set beside the rows, in steps too. */
function* indexedInSteps(args: ReturnType<typeof argsOf>): Generator<void, RenamePlan, void> {
  const entries = yield* planRenamesInSteps(...args);
  // Entries come in list order, at most one per row.
  const { rows } = companionGroups(args[0]);
  const byRow: (PlanEntry | undefined)[] = [];
  let next = 0;
  for (let i = 0; i < rows.length; i++) {
    if (i % PLAN_STEP === PLAN_STEP - 1) yield;
    const entry = entries[next];
    if (entry !== undefined && entry.old_path === rows[i].path) {
      byRow.push(entry);
      next++;
    } else {
      byRow.push(undefined);
    }
  }
  return { entries, byRow };
}

function argsOf(input: RenamePlanInput) {
  const settings: PlannerSettings = {
    prefer_date_taken: input.preferDateTaken,
    date_format: input.dateFormat,
    duplicate_suffix: input.duplicateSuffix,
    time_shifts: input.timeShifts,
    keep_companions: input.keepCompanions,
  };
  return [input.files, input.mode, EVERY_FILE, input.timeChoices, settings] as const;
}

const planNow = (input: RenamePlanInput): RenamePlan => (input.active ? finish(indexedInSteps(argsOf(input))) : EMPTY);

/**
 * The rename tab's plan of every listed file. A short list is planned within
 * the render; a long one in slices between frames, since planning 10,000
 * files at once holds the page for longer than a frame.
 */
export function useRenamePlan(props: RenamePlanInput): RenamePlanState {
  const { active, files, mode, timeChoices, preferDateTaken, dateFormat, duplicateSuffix, timeShifts, keepCompanions } =
    props;
  // One object per distinct input, so a finished plan can tell which input it belongs to.
  const input = useMemo<RenamePlanInput>(
    () => ({ active, files, mode, timeChoices, preferDateTaken, dateFormat, duplicateSuffix, timeShifts, keepCompanions }),
    [active, files, mode, timeChoices, preferDateTaken, dateFormat, duplicateSuffix, timeShifts, keepCompanions],
  );
  const sliced = input.active && input.files.length > SLICED_ABOVE;
  const inRender = useMemo(() => (sliced ? null : planNow(input)), [input, sliced]);

  const [finished, setFinished] = useState<{ input: RenamePlanInput; plan: RenamePlan } | null>(null);
  useEffect(() => {
    if (!sliced) return undefined;
    return runInSlices(indexedInSteps(argsOf(input)), (plan) => setFinished({ input, plan }));
  }, [input, sliced]);

  let plan = EMPTY;
  let pending = false;
  if (inRender) {
    plan = inRender;
  } else if (finished?.input === input) {
    plan = finished.plan;
  } else {
    pending = true;
    // Names planned for the same list under other choices are kept meanwhile; another list's are not.
    if (finished?.input.files === input.files) plan = finished.plan;
  }

  const latest = useRef({ input, plan, pending });
  latest.current = { input, plan, pending };
  const current = useCallback(() => (latest.current.pending ? planNow(latest.current.input) : latest.current.plan), []);
  return { plan, pending, current };
}
