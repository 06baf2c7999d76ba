import { useEffect } from 'react';
import type { Dialogs } from '../../app/dialogs';
import { invoke } from '../../lib/invoke';
import { recoveryReportText } from './batches';

/** At start: what the settling of half-done batches did, when it did anything. */
export function useRecoveryReport(dialogs: Dialogs): void {
  useEffect(() => {
    invoke('get_recovery_report').then(
      (report) => {
        if (report) dialogs.showMessage('恢复未完成的操作', recoveryReportText(report));
      },
      (error) => console.error('get_recovery_report failed:', error),
    );
  }, [dialogs]);
}
