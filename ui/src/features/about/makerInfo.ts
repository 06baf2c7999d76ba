// The maker's own material for the about section (author, account, chat
// group, contact images). Empty values are not shown: nothing here may be a
// placeholder. The images, when supplied, live in public/img/.
export interface MakerInfo {
  authorName: string;
  accountName: string;
  homeUrl: string;
  qqGroupName: string;
  qqGroupNumber: string;
  images: { appreciation: string; account: string; qqGroup: string };
}

export const makerInfo: MakerInfo = {
  authorName: '',
  accountName: '',
  homeUrl: '',
  qqGroupName: '',
  qqGroupNumber: '',
  images: { appreciation: '', account: '', qqGroup: '' },
};
